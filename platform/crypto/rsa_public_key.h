#pragma once

#include <cstddef>
#include <cstdint>

struct evp_pkey_st;

namespace platform::crypto {

// An RSA public key and PKCS #1 v1.5 (type 2) encryption with it. The caller
// parses its key format; this layer only hands the numbers to OpenSSL.
// Failures are reported to the log sink.
class RsaPublicKey {
 public:
  RsaPublicKey() = default;
  RsaPublicKey(const RsaPublicKey&) = delete;
  RsaPublicKey& operator=(const RsaPublicKey&) = delete;
  ~RsaPublicKey() { clear(); }

  // The modulus big-endian. Replaces any key held.
  bool load(const std::uint8_t* modulus, std::size_t modulusSize, std::uint32_t exponent);
  void clear();
  bool loaded() const { return key_ != nullptr; }
  // Bytes of one enciphered block (the modulus size); -1 without a key.
  int blockSize() const;
  // One block, big-endian; bytes written, or -1.
  int encrypt(const void* in, std::size_t length, void* out, std::size_t capacity) const;

 private:
  evp_pkey_st* key_ = nullptr;
};

}  // namespace platform::crypto
