#pragma once

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

// The object behind a pickle.DataWriter or pickle.DataReader box: a position
// over a buffer it does not own, bounded by the buffer's length. A buffer
// comes from saves in remote storage, so every read, write or move past that
// length raises a Lua error and moves nothing.
namespace lua::pickle {

class DataCursor {
 public:
  // Over a plain full user data's block (no box, no metatable), or over the
  // registered memory block that holds a light user data's pointer.
  DataCursor(std::uint8_t* buffer, std::size_t limit, bool registeredBlock);

  std::int32_t current() const { return current_; }
  // Raises a Lua error for a position outside the buffer.
  void setCurrent(lua_State* L, lua_Number position);

  void write(lua_State* L, const void* bytes, std::size_t count);
  std::uint8_t readByte(lua_State* L);
  float readFloat(lua_State* L);
  // The text up to the next NUL, which the position passes; raises a Lua
  // error when no NUL lies before the end.
  const char* readString(lua_State* L, std::size_t* length);

  // The buffer's first byte, or -1 for an empty buffer.
  int firstByte(lua_State* L);
  // Whether the position is at the start of the buffer.
  bool atStart() const { return current_ == 0; }
  std::size_t bytesLeft(lua_State* L);

 private:
  // The reachable length now: a registered block may have gone since.
  std::size_t limit(lua_State* L);
  std::uint8_t* claim(lua_State* L, std::size_t count, const char* what);

  std::int32_t current_ = 0;
  std::uint8_t* buffer_;
  std::size_t limit_;
  bool registeredBlock_;
};

// What the two box classes share: construction, deletion and the checks.
struct CursorClass {
  const char* qualifiedName;
  const char* name;
  int classRef;
};

// "new_local" and "new": a cursor over the buffer the last argument names; nil
// when there is no buffer.
int newCursor(lua_State* L, const CursorClass& c, bool local);
// "delete" of a non-local box and "__gc" of a local one.
int deleteCursor(lua_State* L, const CursorClass& c, bool fromGc);
// The cursor of the box at the index; raises the argument error otherwise.
DataCursor* checkCursor(lua_State* L, int index, const CursorClass& c);

}  // namespace lua::pickle
