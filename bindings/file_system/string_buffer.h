#pragma once

#include <cstdint>

#include <lua.hpp>

// StringBuffer: a block of bytes a script owns, and the one place where
// scripts hand bytes to raw-memory operations. Its block is registered with
// the script core while it lives, so such operations can check their ranges
// against it.
namespace bindings::files {

class StringBuffer {
 public:
  // A zeroed block, so no earlier contents of the pool reach a script; null
  // data and size 0 when the block cannot be had, so nothing writes through it.
  explicit StringBuffer(std::uint32_t size);
  ~StringBuffer();
  StringBuffer(const StringBuffer&) = delete;
  StringBuffer& operator=(const StringBuffer&) = delete;

  std::uint32_t size() const { return size_; }
  std::uint8_t* data() const { return data_; }

  // Copies min(size, length + 1) bytes of a zero-terminated text.
  void initStr(const char* text);
  // Reverses the bytes of each whole 4-byte word.
  void swapByDWord();

 private:
  std::uint32_t size_;
  std::uint8_t* data_;
};

// "data": the block's address, which the raw-memory operations accept.
int pushData(lua_State* L, StringBuffer* self);
// Assigning "data" raises: the buffer frees only the block it made.
int refuseData(lua_State* L, StringBuffer* self);

// initPtr(pointer): size bytes from a checked pointer.
int initPtr(lua_State* L, StringBuffer* self);
// asString(): the block as a zero-terminated text, never past its end.
int asString(lua_State* L, StringBuffer* self);
// offsetPtr(n): the data pointer plus n, which stays within the block (its end included).
int offsetPtr(lua_State* L, StringBuffer* self);

// asLengthString(pointer, length): a text of length bytes from a checked pointer.
int asLengthString(lua_State* L);

}  // namespace bindings::files
