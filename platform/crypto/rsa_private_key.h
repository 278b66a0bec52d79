#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct evp_pkey_st;

namespace platform::crypto {

// An RSA key pair for the far end of the server connection and its tools:
// made afresh or read from PEM, written as PEM, and PKCS #1 v1.5 (type 2)
// decryption. Failures are reported to the log sink.
class RsaPrivateKey {
 public:
  RsaPrivateKey() = default;
  RsaPrivateKey(const RsaPrivateKey&) = delete;
  RsaPrivateKey& operator=(const RsaPrivateKey&) = delete;
  ~RsaPrivateKey() { clear(); }

  // Public exponent 65537. Replaces any key held.
  bool generate(std::uint32_t bits);
  // A PKCS #8 or traditional PEM private key. Replaces any key held.
  bool loadPem(const char* text, std::size_t size);
  bool loadPemFile(const char* path);
  // Unencrypted PKCS #8, readable by the owner only.
  bool writePemFile(const char* path) const;
  void clear();
  bool loaded() const { return key_ != nullptr; }

  // The modulus big-endian and the public exponent; false without a key or
  // with an exponent beyond 32 bits.
  bool publicParts(std::vector<std::uint8_t>& modulus, std::uint32_t& exponent) const;
  // Bytes of one enciphered block (the modulus size); -1 without a key.
  int blockSize() const;
  // One block; plain bytes written, or -1.
  int decrypt(const void* in, std::size_t length, void* out, std::size_t capacity) const;

 private:
  evp_pkey_st* key_ = nullptr;
};

}  // namespace platform::crypto
