#pragma once

#include "net/crypto/rsa/block_cipher.h"
#include "platform/crypto/rsa_public_key.h"

namespace crypto::rsa {

// The platform's RSA: here OpenSSL's, through platform/crypto, with PKCS #1
// v1.5 padding and big-endian blocks. It holds a public key only.
class BlockCipherWin32 : public BlockCipher {
 public:
  static constexpr int kPaddingSize = 11;

  bool begin(std::uint32_t keyBits, const std::uint8_t* keyBytes, std::uint32_t flags) override;
  bool end() override;
  int inputBlockSize() override;
  int outputBlockSize() override;
  int encryptBlock(const void* in, unsigned length, void* out, unsigned capacity) override;
  int decryptBlock(const void*, unsigned, void*, unsigned) override { return -1; }

 private:
  platform::crypto::RsaPublicKey key_;
};

}  // namespace crypto::rsa
