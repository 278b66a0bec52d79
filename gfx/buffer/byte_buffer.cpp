/*
 * Allocates the buffer's storage from a pool and gives it back to the same pool on destruction.
 */
#include "gfx/buffer/byte_buffer.h"

#include "core/mem/allocation.h"

namespace gfx {

ByteBuffer::ByteBuffer(std::uint32_t capacity) : ByteBuffer(capacity, mem::getSystemDefaultPool()) {}

ByteBuffer::ByteBuffer(std::uint32_t bytes, const mem::PoolRef& pool) : pool_(pool) {
  // A zero size never reaches the pool and leaves storage null.
  if (bytes == 0) return;
  storage = static_cast<std::uint8_t*>(mem::allocateArray(bytes, mem::kPool, mem::ownCodeAddress(), pool_, 16));
  if (storage) capacity = bytes;
}

ByteBuffer::~ByteBuffer() {
  if (storage) mem::deallocate(storage, pool_, mem::ownCodeAddress(), mem::kKindArray);
}

}  // namespace gfx
