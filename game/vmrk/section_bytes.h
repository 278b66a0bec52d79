#pragma once

#include <cstdint>
#include <cstring>

namespace vmrk::detail {

// A section's bytes read by offset; every read is checked against the end.
struct SectionBytes {
  const std::uint8_t* bytes;
  std::uint64_t size;
  std::uint64_t at = 0;

  bool has(std::uint64_t n) const { return at <= size && n <= size - at; }
  bool skip(std::uint64_t n) {
    if (!has(n)) return false;
    at += n;
    return true;
  }
  template <typename T>
  bool read(T* out) {
    if (!has(sizeof(T))) return false;
    std::memcpy(out, bytes + at, sizeof(T));
    at += sizeof(T);
    return true;
  }
  // Past a zero-terminated text that ends inside the section.
  bool skipText() {
    if (at >= size) return false;
    const void* end = std::memchr(bytes + at, 0, size - at);
    if (!end) return false;
    at = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(end) - bytes) + 1;
    return true;
  }
  // The text at an offset, null unless it is terminated inside the section.
  const char* textAt(std::uint32_t offset) const {
    if (offset >= size) return nullptr;
    if (!std::memchr(bytes + offset, 0, size - offset)) return nullptr;
    return reinterpret_cast<const char*>(bytes + offset);
  }
};

}  // namespace vmrk::detail
