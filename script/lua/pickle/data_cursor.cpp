/*
 * Moves a position through a byte buffer on behalf of Lua scripts, and makes, checks and deletes
 * the boxes that hold such cursors. Reads and writes go through claim(), which measures the buffer
 * anew, raises a Lua error when the bytes do not fit, and only then gives an address; the position
 * advances afterwards. newCursor() builds the cursor inside its box, checkCursor() gets it back,
 * and deleteCursor() leaves the box without an object.
 */
#include "script/lua/pickle/data_cursor.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "script/lua/wrap/memory_blocks.h"
#include "script/lua/wrap/object_handle.h"

namespace lua::pickle {

static_assert(std::endian::native == std::endian::little, "pickled floats are little-endian");

namespace {

// Positions are signed 32-bit.
constexpr std::size_t kMaxLimit = 0x7FFFFFFF;

}  // namespace

// A limit above kMaxLimit is cut to it, so a position within the limit fits the signed 32-bit
// current_.
DataCursor::DataCursor(std::uint8_t* buffer, std::size_t limit, bool registeredBlock)
    : buffer_(buffer), limit_(limit < kMaxLimit ? limit : kMaxLimit), registeredBlock_(registeredBlock) {}

// A registered block is looked up again on each call; one that is gone counts as zero bytes, and
// one found longer than at construction still ends at limit_.
std::size_t DataCursor::limit(lua_State*) {
  if (!registeredBlock_) return limit_;
  std::size_t left = 0;
  if (!wrap::findMemoryBlock(buffer_, &left)) return 0;
  return left < limit_ ? left : limit_;
}

std::size_t DataCursor::bytesLeft(lua_State* L) {
  std::size_t end = limit(L);
  // The end can have dropped below the position since the last move, so the comparison keeps the
  // unsigned subtraction from wrapping.
  return static_cast<std::size_t>(current_) < end ? end - static_cast<std::size_t>(current_) : 0;
}

std::uint8_t* DataCursor::claim(lua_State* L, std::size_t count, const char* what) {
  std::size_t end = limit(L);
  auto at = static_cast<std::size_t>(current_);
  // Comparing count with end - at avoids a sum that could wrap, and the first test keeps the
  // difference from going below zero. With end 10 and position 8, a count of 2 passes and 3
  // raises.
  if (at > end || count > end - at)
    luaL_error(L, "%s of %d bytes at %d passes the end of the buffer (%d bytes)", what, static_cast<int>(count),
               static_cast<int>(current_), static_cast<int>(end));
  return buffer_ + at;
}

void DataCursor::setCurrent(lua_State* L, lua_Number position) {
  lua_Number whole = std::trunc(position);
  std::size_t end = limit(L);
  // The negated test also refuses NaN. A fraction is dropped, so 3.7 gives 3, and a position equal
  // to the end is allowed although no byte can be read there.
  if (!(whole >= 0) || whole > static_cast<lua_Number>(end))
    luaL_error(L, "position %f lies outside the buffer (%d bytes)", static_cast<double>(position),
               static_cast<int>(end));
  current_ = static_cast<std::int32_t>(whole);
}

void DataCursor::write(lua_State* L, const void* bytes, std::size_t count) {
  // luaL_error does not return, so a refused write leaves both the buffer and the position as they
  // were.
  std::uint8_t* at = claim(L, count, "a write");
  std::memcpy(at, bytes, count);
  current_ += static_cast<std::int32_t>(count);
}

std::uint8_t DataCursor::readByte(lua_State* L) {
  std::uint8_t value = *claim(L, 1, "a read");
  current_ += 1;
  return value;
}

float DataCursor::readFloat(lua_State* L) {
  float value;
  // Values are packed without padding, so the address may not be aligned for a float and the bytes
  // are copied.
  std::memcpy(&value, claim(L, sizeof value, "a read"), sizeof value);
  current_ += static_cast<std::int32_t>(sizeof value);
  return value;
}

const char* DataCursor::readString(lua_State* L, std::size_t* length) {
  // Claiming zero bytes proves that the position is within the buffer, which the subtraction below
  // relies on. The returned text points into the buffer and is not a copy.
  std::uint8_t* at = claim(L, 0, "a read");
  std::size_t left = limit(L) - static_cast<std::size_t>(current_);
  const void* nul = std::memchr(at, 0, left);
  if (!nul) luaL_error(L, "a text at %d has no NUL before the end of the buffer", static_cast<int>(current_));
  *length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - at);
  // The NUL is passed as well: "abc" gives length 3 and moves the position by 4.
  current_ += static_cast<std::int32_t>(*length + 1);
  return reinterpret_cast<const char*>(at);
}

int DataCursor::firstByte(lua_State* L) { return limit(L) > 0 ? buffer_[0] : -1; }

int newCursor(lua_State* L, const CursorClass& c, bool local) {
  int type = lua_type(L, -1);
  std::uint8_t* buffer = nullptr;
  std::size_t size = 0;
  bool registered = false;
  if (type == LUA_TUSERDATA && !wrap::isBox(L, -1)) {
    // Only plain blocks: the bytes of a box (whatever its metatable now) or
    // of a library's object are pointers no script may write.
    if (!lua_getmetatable(L, -1)) {
      buffer = static_cast<std::uint8_t*>(lua_touserdata(L, -1));
      size = lua_objlen(L, -1);
    } else {
      lua_pop(L, 1);
    }
  } else if (type == LUA_TLIGHTUSERDATA) {
    buffer = static_cast<std::uint8_t*>(lua_touserdata(L, -1));
    // A light user data carries no length, so its pointer counts only when a registered block is
    // found for it, which also supplies the size.
    registered = buffer && wrap::findMemoryBlock(buffer, &size);
    if (!registered) buffer = nullptr;
  }
  if (!buffer) {
    lua_pushnil(L);
    return 1;
  }
  // The cursor lives in its box, in the script pool, and goes with it. The
  // box keeps a full user data buffer alive through its environment.
  lua_createtable(L, 1, 0);
  // The stack goes from buffer, table to buffer, table, box; lua_insert then puts the table on top
  // for lua_setfenv to pop, which leaves the box as the result.
  lua_pushvalue(L, -2);
  lua_rawseti(L, -2, 1);
  wrap::ObjectHandle* box = wrap::newBox(L, local, c.classRef, sizeof(DataCursor));
  lua_insert(L, -2);
  lua_setfenv(L, -2);
  box->object = new (wrap::boxRoom(box)) DataCursor(buffer, size, registered);
  return 1;
}

int deleteCursor(lua_State* L, const CursorClass& c, bool fromGc) {
  // A collector never raises: a user data dressed in this class is left alone.
  wrap::ObjectHandle* box = fromGc ? wrap::toBoxOf(L, 1, c.classRef) : wrap::checkBoxOf(L, 1, c.classRef, c.qualifiedName);
  // The collector clears only local boxes and "delete" only the others; a mismatch does nothing.
  if (!box || box->owned != (fromGc ? wrap::ObjectHandle::kLocal : wrap::ObjectHandle::kSystem)) return 0;
  static_assert(std::is_trivially_destructible_v<DataCursor>, "a cursor's memory goes with its box");
  // A deleted object is never reached again through this box.
  box->object = nullptr;
  return 0;
}

DataCursor* checkCursor(lua_State* L, int index, const CursorClass& c) {
  wrap::ObjectHandle* box = wrap::checkBoxOf(L, index, c.classRef, c.qualifiedName);
  // A deleted box still passes the class check, so its null object has to be caught here.
  if (!box->object) luaL_error(L, "%s was deleted", c.qualifiedName);
  return static_cast<DataCursor*>(box->object);
}

}  // namespace lua::pickle
