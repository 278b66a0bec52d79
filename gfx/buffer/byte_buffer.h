#pragma once

#include <cstdint>

#include "core/mem/pool.h"

namespace gfx {

// A fixed-capacity byte buffer taken in one piece at construction, 16-byte
// aligned, never grown. A buffer whose storage could not be had has capacity
// 0, so it accepts no bytes.
class ByteBuffer {
 public:
  explicit ByteBuffer(std::uint32_t capacity);
  // The storage from a pool of the caller's.
  ByteBuffer(std::uint32_t capacity, const mem::PoolRef& pool);
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  std::uint8_t* storage = nullptr;
  std::uint32_t used = 0;
  std::uint32_t capacity = 0;

 private:
  mem::PoolRef pool_;
};

}  // namespace gfx
