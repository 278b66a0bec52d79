/*
 * Enciphers a byte stream by XOR with the Salsa20 keystream. update collects input into 64-byte
 * blocks and sends whole ones through encipher, and end flushes the rest. encipher draws key
 * blocks from nextKeyBlock as it uses them up, and its position in the key block outlives a run,
 * so both sides must process the same number of bytes to stay in step.
 */
#include "net/crypto/salsa_cypher.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace crypto {

namespace {

std::uint32_t loadLittle(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

[[gnu::always_inline]] inline void quarterRound(std::uint32_t* x, int a, int b, int c, int d) {
  x[b] ^= std::rotl(x[a] + x[d], 7);
  x[c] ^= std::rotl(x[b] + x[a], 9);
  x[d] ^= std::rotl(x[c] + x[b], 13);
  x[a] ^= std::rotl(x[d] + x[c], 18);
}

}  // namespace

SalsaCypher::SalsaCypher(const std::uint8_t (&keyMaterial)[kKeyMaterialSize]) {
  // "expand 32-byte k"
  state[0] = 0x61707865;
  state[5] = 0x3320646e;
  state[10] = 0x79622d32;
  state[15] = 0x6b206574;
  // The key fills words 1 to 4 and 11 to 14, around the constants on the diagonal; words 6 and 7
  // are the nonce, 8 and 9 the block counter.
  for (int i = 0; i < 4; ++i) {
    state[1 + i] = loadLittle(keyMaterial + 4 * i);
    state[11 + i] = loadLittle(keyMaterial + 16 + 4 * i);
  }
  state[6] = loadLittle(keyMaterial + 32);
  state[7] = loadLittle(keyMaterial + 36);
  state[8] = 0;
  state[9] = 0;
}

void SalsaCypher::begin(void* out, unsigned capacity) {
  outputStart = output = static_cast<std::uint8_t*>(out);
  outputEnd = outputStart + capacity;
  pendingCount = 0;
}

void SalsaCypher::update(const void* data, unsigned length) {
  auto in = static_cast<const std::uint8_t*>(data);
  if (pendingCount > 0) {
    unsigned take = std::min(length, kBlockSize - pendingCount);
    std::memcpy(pending + pendingCount, in, take);
    pendingCount += take;
    in += take;
    length -= take;
    if (pendingCount < kBlockSize) return;
    encipher(pending, kBlockSize);
    pendingCount = 0;
  }
  // With 40 bytes pending and 100 given, 24 complete the pending block, 64 go straight through and
  // 12 are kept.
  unsigned whole = length - length % kBlockSize;
  encipher(in, whole);
  std::memcpy(pending, in + whole, length - whole);
  pendingCount = length - whole;
}

unsigned SalsaCypher::end() {
  // After a run of 100 bytes keyPosition is 36, so the next run starts with the 28 key bytes left
  // in this block.
  encipher(pending, pendingCount);
  pendingCount = 0;
  return static_cast<unsigned>(output - outputStart);
}

// A span at a time up to the end of the key block, so that the byte loop vectorises.
void SalsaCypher::encipher(const std::uint8_t* in, unsigned length) {
  while (length > 0) {
    if (keyPosition == 0) nextKeyBlock();
    const unsigned n = std::min(length, kBlockSize - keyPosition);
    const std::uint8_t* key = keyBlock + keyPosition;
    for (unsigned i = 0; i < n; ++i) output[i] = in[i] ^ key[i];
    output += n;
    in += n;
    length -= n;
    keyPosition = (keyPosition + n) % kBlockSize;
  }
}

void SalsaCypher::nextKeyBlock() {
  std::uint32_t x[16];
  std::memcpy(x, state, sizeof x);
  // Ten double rounds make the twenty: the first four calls mix the columns of the 4 x 4 matrix,
  // the other four its rows.
  for (int round = 0; round < 10; ++round) {
    quarterRound(x, 0, 4, 8, 12);
    quarterRound(x, 5, 9, 13, 1);
    quarterRound(x, 10, 14, 2, 6);
    quarterRound(x, 15, 3, 7, 11);
    quarterRound(x, 0, 1, 2, 3);
    quarterRound(x, 5, 6, 7, 4);
    quarterRound(x, 10, 11, 8, 9);
    quarterRound(x, 15, 12, 13, 14);
  }
  // Without this addition the rounds could be run backwards from a key block to the key.
  for (int i = 0; i < 16; ++i) x[i] += state[i];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(keyBlock, x, sizeof keyBlock);
  } else {
    for (int i = 0; i < 16; ++i)
      for (int b = 0; b < 4; ++b) keyBlock[4 * i + b] = static_cast<std::uint8_t>(x[i] >> (8 * b));
  }
  // Words 8 and 9 form one 64-bit counter, low word first; the carry keeps the keystream from
  // repeating after 2^32 blocks.
  if (++state[8] == 0) ++state[9];
}

}  // namespace crypto
