#pragma once

#include <cstddef>
#include <cstdint>

namespace crc {

// CRC-32 of IEEE 802.3 (zlib's): reflected 0xEDB88320, start 0xFFFFFFFF, result complemented.
std::uint32_t crc32Update(std::uint32_t state, const void* data, std::size_t length);
std::uint32_t crc32(const void* data, std::size_t length);
std::uint32_t crc32(const char* text);

class Crc32 {
 public:
  std::uint32_t update(const void* data, std::size_t length) { return state_ = crc32Update(state_, data, length); }
  std::uint32_t getValue() const { return ~state_; }
  // Most significant byte first.
  void bigEndianDigestTo(std::uint8_t out[4]) const;

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

namespace detail {
// The two ways crc32Update runs, reachable on their own so that both can be
// checked: slicing-by-8 tables everywhere, and carry-less folding only where
// haveFolding() says the processor has it.
std::uint32_t crc32UpdateTables(std::uint32_t state, const void* data, std::size_t length);
std::uint32_t crc32UpdateFolded(std::uint32_t state, const void* data, std::size_t length);
bool haveFolding();
}  // namespace detail

}  // namespace crc
