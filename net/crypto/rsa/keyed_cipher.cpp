/*
 * Encrypts a buffer of any length block by block under a public key. setKey just stores the key's
 * description and creates the cipher; encrypt then brackets its work with the cipher's begin and
 * end.
 */
#include "net/crypto/rsa/keyed_cipher.h"

#include <algorithm>
#include <cstdint>

namespace crypto::rsa {

void KeyedCipher::setKey(std::uint32_t bits, const std::uint8_t* bytes, std::uint32_t keyFlags) {
  createBlockCipher(cipher);
  keyBits = bits;
  keyBytes = bytes;
  flags = keyFlags;
}

int KeyedCipher::encrypt(const void* in, unsigned length, void* out, unsigned capacity) {
  if (!keyBytes || !cipher || !cipher->begin(keyBits, keyBytes, flags)) return 0;
  const int k = cipher->inputBlockSize();
  const int blockOut = cipher->outputBlockSize();
  int result = 0;
  if (k > 0 && blockOut > 0) {
    // Rounds up in 64 bits, so that the product cannot wrap before it is compared with capacity.
    // With 336 bytes, k = 117 and 128-byte blocks: 452 / 117 = 3 blocks, 384 bytes.
    const std::uint64_t blocks = (std::uint64_t(length) + k - 1) / k;
    const std::uint64_t need = blocks * blockOut;
    if (need <= capacity) {
      auto from = static_cast<const std::uint8_t*>(in);
      auto to = static_cast<std::uint8_t*>(out);
      result = static_cast<int>(need);
      for (unsigned done = 0; done < length; done += k, to += blockOut) {
        unsigned n = std::min<unsigned>(length - done, k);
        if (cipher->encryptBlock(from + done, n, to, blockOut) <= 0) {
          result = 0;
          break;
        }
      }
    }
  }
  // Reached after every successful begin, also when a block failed, so the key does not stay
  // loaded.
  return cipher->end() ? result : 0;
}

}  // namespace crypto::rsa
