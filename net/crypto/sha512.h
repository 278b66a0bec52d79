#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto {

// SHA-512 (FIPS 180-4). One object per computation: init, update..., final.
class Sha512 {
 public:
  static constexpr unsigned kDigestSize = 64;
  static constexpr unsigned kBlockSize = 128;

  Sha512& init();
  Sha512& update(const void* data, std::size_t length);
  std::uint8_t* final(std::uint8_t* out);
  static std::uint8_t* digest(const void* data, std::size_t length, std::uint8_t* out);

 private:
  void compress(const std::uint8_t* block);

  std::uint64_t hash_[8];
  std::uint8_t buffer_[kBlockSize];
  // Bytes so far; the 128-bit bit count is made from it at the end.
  std::uint64_t length_ = 0;
};

}  // namespace crypto
