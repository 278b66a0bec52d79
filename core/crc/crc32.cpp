#include "core/crc/crc32.h"

#include <array>
#include <cstring>

namespace crc {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

using Table = std::array<std::array<std::uint32_t, 256>, 4>;

// T0 is the byte table; Tk is the effect of a byte followed by k zero bytes.
constexpr Table makeTables() {
  Table t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 4; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Table kTables = makeTables();

}  // namespace

std::uint32_t crc32Update(std::uint32_t state, const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (length >= 4) {
    std::uint32_t w = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24;
    std::uint32_t c = state ^ w;
    state = kTables[3][c & 0xFF] ^ kTables[2][(c >> 8) & 0xFF] ^ kTables[1][(c >> 16) & 0xFF] ^ kTables[0][c >> 24];
    p += 4;
    length -= 4;
  }
  while (length--) state = (state >> 8) ^ kTables[0][(state ^ *p++) & 0xFF];
  return state;
}

std::uint32_t crc32(const void* data, std::size_t length) { return ~crc32Update(0xFFFFFFFFu, data, length); }

std::uint32_t crc32(const char* text) { return crc32(text, std::strlen(text)); }

void Crc32::bigEndianDigestTo(std::uint8_t out[4]) const {
  std::uint32_t v = getValue();
  out[0] = std::uint8_t(v >> 24);
  out[1] = std::uint8_t(v >> 16);
  out[2] = std::uint8_t(v >> 8);
  out[3] = std::uint8_t(v);
}

}  // namespace crc
