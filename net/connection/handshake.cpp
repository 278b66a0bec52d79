/*
 * Computes the values of the sign-in exchange: random bytes, the ticket's two digests, the reply's
 * proof and the key blocks. The functions keep no state between calls; callers pass buffers of the
 * sizes fixed in the header. Proof and key blocks draw on separate parts of the originals, so both
 * ends must hold the same originals.
 */
#include "net/connection/handshake.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "net/crypto/sha512.h"
#include "net/crypto/whirlpool.h"

namespace net::conx::handshake {

namespace {

// Four slices of 68 bytes, ending at 272 where the proof's mask begins, so no byte of the
// originals serves both.
constexpr std::size_t kSlice0 = 0, kSlice1 = 68, kSlice2 = 136, kSlice3 = 204;

void putBigEndian(std::uint32_t value, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// XORs three 68-byte inputs into 17 words, first byte highest: results 01 02 03 04 give
// 0x01020304.
void makeBlock(const std::uint8_t* field, const std::uint8_t* first, const std::uint8_t* second,
               std::uint32_t* words) {
  for (unsigned w = 0; w < kKeyWords; ++w) {
    std::uint32_t word = 0;
    for (unsigned i = 0; i < 4; ++i) {
      unsigned k = w * 4 + i;
      word = word << 8 | static_cast<std::uint8_t>(field[k] ^ first[k] ^ second[k]);
    }
    words[w] = word;
  }
}

}  // namespace

bool fillRandom(void* out, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (size) {
    // The kernel may hand over fewer bytes than asked, so the loop goes on from where it stopped;
    // an interrupting signal only repeats the call.
    ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void wipe(void* data, std::size_t size) { ::explicit_bzero(data, size); }

void digestTicketFields(const std::uint8_t* c1, std::uint32_t l1, const std::uint8_t* r, std::uint8_t* sha,
                        std::uint8_t* whirlpool) {
  std::uint8_t length[4];
  putBigEndian(l1, length);
  crypto::Sha512 first;
  first.init().update(length, 4).update(c1, l1).update(r, kRandomSize).final(sha);
  crypto::Whirlpool second;
  second.init().update(length, 4).update(c1, l1).update(r, kRandomSize).final(whirlpool);
}

void makeProof(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* originals, std::uint8_t* proof) {
  crypto::Sha512 digest;
  digest.init().update(a, kFieldSize).update(b, kFieldSize).final(proof);
  for (std::size_t i = 0; i < kDigestSize; ++i) proof[i] ^= originals[kProofOffset + i];
}

bool proofMatches(const std::uint8_t* reply, const std::uint8_t* originals) {
  std::uint8_t proof[kDigestSize];
  // The reply carries its proof at byte 136, after A and B; the expected one is rebuilt from those
  // two fields.
  makeProof(reply, reply + kFieldSize, originals, proof);
  bool same = std::memcmp(proof, reply + 2 * kFieldSize, kDigestSize) == 0;
  wipe(proof, sizeof proof);
  return same;
}

void makeKeyBlocks(const std::uint8_t* reply, const std::uint8_t* originals, std::uint32_t* receive,
                   std::uint32_t* send) {
  makeBlock(reply, originals + kSlice0, originals + kSlice2, receive);
  makeBlock(reply + kFieldSize, originals + kSlice1, originals + kSlice3, send);
}

}  // namespace net::conx::handshake
