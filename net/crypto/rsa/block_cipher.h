#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"

namespace crypto::rsa {

// A public-key block cipher.
class BlockCipher : public cstl::RefObject {
 public:
  // Key bytes: 2 x (bits / 8); the first half the modulus, the second the
  // public exponent, both big-endian, of which the last 4 bytes are used.
  virtual bool begin(std::uint32_t keyBits, const std::uint8_t* keyBytes, std::uint32_t flags) = 0;
  virtual bool end() = 0;
  // Most plain bytes per block.
  virtual int inputBlockSize() = 0;
  virtual int outputBlockSize() = 0;
  // One block; bytes written, or -1.
  virtual int encryptBlock(const void* in, unsigned length, void* out, unsigned capacity) = 0;
  virtual int decryptBlock(const void* in, unsigned length, void* out, unsigned capacity) = 0;
};

// A new cipher from the program's allocator in `out`; null on failure.
void createBlockCipher(cstl::RefPtr<BlockCipher>& out);

}  // namespace crypto::rsa
