#pragma once

#include <cstddef>
#include <cstdint>

// Unsigned varints: 7 bits a byte, least significant group first, 0x80 on
// every byte but the last.
namespace net::core::varint {

// Enough for any 32-bit value.
inline constexpr unsigned kMaxBytes = 5;

// Writes `value` at `out` and returns the byte count.
inline unsigned encode(std::uint32_t value, std::uint8_t* out) {
  unsigned n = 0;
  while (value >= 0x80) {
    out[n++] = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  out[n++] = static_cast<std::uint8_t>(value);
  return n;
}

inline unsigned encodedSize(std::uint32_t value) {
  unsigned n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

// Reads one varint from the `size` bytes at `in`; the byte count, or 0 when it
// does not end inside them or does not fit 32 bits.
inline unsigned decode(const std::uint8_t* in, std::size_t size, std::uint32_t& value) {
  std::uint64_t v = 0;
  for (unsigned n = 0; n < size && n < kMaxBytes; ++n) {
    v |= std::uint64_t{in[n] & 0x7Fu} << (7 * n);
    if (in[n] & 0x80) continue;
    if (v > 0xFFFFFFFFu) return 0;
    value = static_cast<std::uint32_t>(v);
    return n + 1;
  }
  return 0;
}

}  // namespace net::core::varint
