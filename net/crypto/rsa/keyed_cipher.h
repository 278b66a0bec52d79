#pragma once

#include <cstdint>

#include "net/crypto/rsa/block_cipher.h"

namespace crypto::rsa {

// The server's public key as the connection holds it: the key is imported
// afresh for every encrypt.
class KeyedCipher {
 public:
  // The key bytes stay the caller's and must outlive their use.
  void setKey(std::uint32_t keyBits, const std::uint8_t* keyBytes, std::uint32_t flags);
  // The blocks one after another, each outputBlockSize bytes; 0 on every
  // failure, a capacity too small for all blocks among them.
  int encrypt(const void* in, unsigned length, void* out, unsigned capacity);

 private:
  cstl::RefPtr<BlockCipher> cipher;
  std::uint32_t keyBits = 0;
  const std::uint8_t* keyBytes = nullptr;
  std::uint32_t flags = 0;
};

}  // namespace crypto::rsa
