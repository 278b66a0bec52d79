/*
 * Moves bytes between the caller and the range at one shared cursor, cutting short what does not
 * fit.
 */
#include "net/race/byte_stream.h"

#include <cstring>

namespace rk7net {

std::uint32_t ByteStream::write(const void* source, std::uint32_t n) {
  std::uint32_t count = n < remaining() ? n : remaining();
  // memcpy must not get a default stream's null base, even for zero bytes.
  if (count) std::memcpy(base_ + position_, source, count);
  position_ += count;
  return count;
}

std::uint32_t ByteStream::read(void* destination, std::uint32_t n) {
  std::uint32_t count = n < remaining() ? n : remaining();
  if (count) std::memcpy(destination, base_ + position_, count);
  position_ += count;
  return count;
}

}  // namespace rk7net
