#pragma once

#include <cstdint>
#include <cstring>
#include <new>

namespace datacompile {
template <typename T>
struct Describe;
}

namespace cstl {

// A fixed row of bits: bit n is bit n mod 8 of byte n / 8. The bytes are
// owned, one more than the bits need.
class BitSet {
 public:
  BitSet() = default;
  // All bits clear; no bytes when the pool refuses.
  explicit BitSet(std::uint32_t bitCount) {
    std::uint32_t bytes = bitCount / 8 + 1;
    bytes_ = new (std::nothrow) std::uint8_t[bytes]();
    if (!bytes_) return;
    bitCount_ = bitCount;
    byteCount_ = bytes;
  }
  BitSet(const BitSet&) = delete;
  BitSet& operator=(const BitSet&) = delete;
  ~BitSet() { delete[] bytes_; }

  std::uint32_t bitCount() const { return bitCount_; }
  std::uint32_t byteCount() const { return byteCount_; }
  const std::uint8_t* bytes() const { return bytes_; }

  bool test(std::uint32_t i) const { return i < bitCount_ && ((bytes_[i / 8] >> (i % 8)) & 1) != 0; }
  void set(std::uint32_t i, bool on = true) {
    if (i >= bitCount_) return;
    auto bit = static_cast<std::uint8_t>(1u << (i % 8));
    bytes_[i / 8] = static_cast<std::uint8_t>(on ? bytes_[i / 8] | bit : bytes_[i / 8] & ~bit);
  }
  void setAll(bool on) {
    if (bytes_) std::memset(bytes_, on ? 0xFF : 0, byteCount_);
  }
  // Gives the bytes up without freeing them (stored data that is shared).
  void forget() {
    bytes_ = nullptr;
    bitCount_ = byteCount_ = 0;
  }

 private:
  template <typename>
  friend struct datacompile::Describe;
  std::uint32_t bitCount_ = 0;
  std::uint32_t byteCount_ = 0;
  std::uint8_t* bytes_ = nullptr;
};

}  // namespace cstl
