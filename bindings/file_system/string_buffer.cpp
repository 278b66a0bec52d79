/*
 * Gives scripts a byte block and the functions that fill, read and point into it. The constructor
 * allocates and registers the block, and the destructor undoes this in a fixed order: pins,
 * registration, memory. Null data goes with size 0, which the other functions rely on. Copies from
 * script pointers pass through checkedRange first.
 */
#include "bindings/file_system/string_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#include "bindings/file_system/raw_memory.h"
#include "bindings/scheme/scheme.h"
#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "script/lua/wrap/memory_blocks.h"

namespace bindings::files {

StringBuffer::StringBuffer(std::uint32_t size) : size_(size), data_(nullptr) {
  if (size_ == 0) return;
  mem::PoolRef pool = mem::getSystemDefaultPool();
  data_ = new (MEM_NEW_IN(pool), 16) std::uint8_t[size_]();
  if (data_)
    lua::wrap::registerMemoryBlock(data_, size_);
  else
    size_ = 0;
}

StringBuffer::~StringBuffer() {
  if (!data_) return;
  // Whatever still reads or fills the block lets go of it first.
  releaseBlock(data_ + size_);
  // The registration goes before the memory, so that no range check can match a block already
  // freed.
  lua::wrap::unregisterMemoryBlock(data_);
  mem::deleteArrayFromPool(data_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

void StringBuffer::initStr(const char* text) {
  if (!text || !data_) return;
  std::size_t n = std::strlen(text) + 1;
  // A text that does not fit is cut without a terminator: "abcde" in a 4-byte buffer leaves
  // "abcd". asString therefore bounds its search for the zero by the size.
  std::memcpy(data_, text, n < size_ ? n : size_);
}

void StringBuffer::swapByDWord() {
  // Bytes after the last whole word stay as they are: with 10 bytes, the words at 0 and 4 are
  // reversed and bytes 8 and 9 are not touched.
  for (std::uint32_t i = 0; i + 4 <= size_; i += 4) {
    std::swap(data_[i], data_[i + 3]);
    std::swap(data_[i + 1], data_[i + 2]);
  }
}

int pushData(lua_State* L, StringBuffer* self) {
  scheme::pushPointer(L, self->data());
  return 1;
}

int refuseData(lua_State* L, StringBuffer*) { return luaL_error(L, "StringBuffer.data cannot be assigned"); }

int initPtr(lua_State* L, StringBuffer* self) {
  const void* source = checkedRange(L, -1, self->size(), "StringBuffer:initPtr");
  // The source may lie inside this same buffer, so the copy must allow overlap. At size 0 the data
  // is null and nothing is copied, though the pointer has still been checked.
  if (self->size() != 0) std::memmove(self->data(), source, self->size());
  return 0;
}

int asString(lua_State* L, StringBuffer* self) {
  const char* text = reinterpret_cast<const char*>(self->data());
  lua_pushlstring(L, text ? text : "", text ? strnlen(text, self->size()) : 0);
  return 1;
}

int offsetPtr(lua_State* L, StringBuffer* self) {
  std::int64_t n = scheme::toInt64(L, -1);
  if (n < 0 || n > static_cast<std::int64_t>(self->size()))
    return luaL_error(L, "StringBuffer:offsetPtr: %d lies outside the buffer of %d bytes", static_cast<int>(n),
                      static_cast<int>(self->size()));
  // Without data the size is 0, so n can only be 0 here and the script gets nil.
  scheme::pushPointer(L, self->data() ? self->data() + n : nullptr);
  return 1;
}

int asLengthString(lua_State* L) {
  std::int64_t length = scheme::toInt64(L, 2);
  // Tested before the cast below, which would turn -1 into the largest 64-bit length.
  if (length < 0) return luaL_error(L, "asLengthString: a negative length");
  const void* source = checkedRange(L, 1, static_cast<std::uint64_t>(length), "asLengthString");
  lua_pushlstring(L, static_cast<const char*>(source), static_cast<std::size_t>(length));
  return 1;
}

}  // namespace bindings::files
