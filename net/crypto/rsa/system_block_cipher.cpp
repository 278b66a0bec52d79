/*
 * Adapts the platform's RSA public key to the block cipher interface. begin splits the key bytes
 * into modulus and exponent and loads them, the block sizes and encryption then come from the
 * loaded key, and end clears it.
 */
#include "net/crypto/rsa/system_block_cipher.h"

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/mem/pool.h"

namespace crypto::rsa {

namespace {
constexpr unsigned kExponentBytes = 4;
}  // namespace

void createBlockCipher(cstl::RefPtr<BlockCipher>& out) {
  out = new (MEM_NEW_IN(mem::PoolRef(mem::systemDefaultPool()))) BlockCipherWin32;
}

bool BlockCipherWin32::begin(std::uint32_t keyBits, const std::uint8_t* keyBytes, std::uint32_t) {
  const unsigned half = keyBits / 8;
  if (!keyBytes || half < kExponentBytes) {
    vel::logSinkf(vel::MSG_ERROR, "crypto", "RSA key of %u bits refused: too short for a modulus and exponent",
                  keyBits);
    return false;
  }
  // For 1024 bits half is 128, so the exponent is read from bytes 252 to 255.
  const std::uint8_t* e = keyBytes + 2 * half - kExponentBytes;
  std::uint32_t exponent = std::uint32_t(e[0]) << 24 | std::uint32_t(e[1]) << 16 | std::uint32_t(e[2]) << 8 | e[3];
  if (!key_.load(keyBytes, half, exponent)) return false;
  // A block of 11 bytes or fewer would leave no plain byte beside the padding; after a successful
  // begin inputBlockSize is therefore at least 1.
  if (key_.blockSize() <= kPaddingSize) {
    vel::logSinkf(vel::MSG_ERROR, "crypto", "RSA key refused: its modulus has no room for a padded block");
    key_.clear();
    return false;
  }
  return true;
}

bool BlockCipherWin32::end() {
  key_.clear();
  return true;
}

int BlockCipherWin32::outputBlockSize() { return key_.blockSize(); }

int BlockCipherWin32::inputBlockSize() {
  int size = outputBlockSize();
  // A negative size means no key is loaded and is passed on as -1. A 128-byte block takes 117
  // plain bytes.
  return size < 0 ? -1 : size - kPaddingSize;
}

int BlockCipherWin32::encryptBlock(const void* in, unsigned length, void* out, unsigned capacity) {
  return key_.encrypt(in, length, out, capacity);
}

}  // namespace crypto::rsa
