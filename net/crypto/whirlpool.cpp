#include "net/crypto/whirlpool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "net/crypto/block_buffer.h"

namespace crypto {

namespace {

constexpr int kRounds = 10;

// The S-box from its three 4-bit boxes E, E^-1 and R, as the algorithm's
// authors build it.
constexpr std::array<std::uint8_t, 256> makeSbox() {
  constexpr std::uint8_t e[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3, 0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
  constexpr std::uint8_t r[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF, 0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};
  std::uint8_t eInverse[16] = {};
  for (int i = 0; i < 16; ++i) eInverse[e[i]] = static_cast<std::uint8_t>(i);
  std::array<std::uint8_t, 256> s{};
  for (int u = 0; u < 256; ++u) {
    std::uint8_t high = e[u >> 4], low = eInverse[u & 15];
    std::uint8_t mix = r[high ^ low];
    s[u] = static_cast<std::uint8_t>(e[high ^ mix] << 4 | eInverse[low ^ mix]);
  }
  return s;
}

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
constexpr std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (; b; b >>= 1) {
    if (b & 1) product ^= a;
    a = static_cast<std::uint8_t>(a << 1 ^ ((a & 0x80) ? 0x1D : 0));
  }
  return product;
}

// table[k][x]: byte x through the S-box, times the circulant row (1 1 4 1 8 5 2 9)
// as a big-endian word, rotated right by k bytes: SubBytes, ShiftColumns and
// MixRows of one byte in one look-up.
using Tables = std::array<std::array<std::uint64_t, 256>, 8>;
constexpr Tables makeTables() {
  constexpr std::uint8_t row[8] = {1, 1, 4, 1, 8, 5, 2, 9};
  constexpr auto s = makeSbox();
  Tables t{};
  for (int x = 0; x < 256; ++x) {
    std::uint64_t word = 0;
    for (int j = 0; j < 8; ++j) word = word << 8 | multiply(s[x], row[j]);
    for (int k = 0; k < 8; ++k) t[k][x] = std::rotr(word, 8 * k);
  }
  return t;
}

constexpr std::array<std::uint64_t, kRounds> makeRoundConstants() {
  constexpr auto s = makeSbox();
  std::array<std::uint64_t, kRounds> c{};
  for (int r = 0; r < kRounds; ++r)
    for (int j = 0; j < 8; ++j) c[r] = c[r] << 8 | s[8 * r + j];
  return c;
}

constexpr Tables kTables = makeTables();
constexpr auto kRoundConstants = makeRoundConstants();

void round(const std::uint64_t (&in)[8], std::uint64_t (&out)[8], const std::uint64_t (&key)[8]) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    std::uint64_t v = key[i];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) v ^= kTables[k][(in[(i - k) & 7] >> (56 - 8 * k)) & 0xFF];
    out[i] = v;
  }
}

std::uint64_t loadBig(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

void storeBig(std::uint64_t v, std::uint8_t* p) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

}  // namespace

Whirlpool& Whirlpool::init() {
  std::memset(hash_, 0, sizeof hash_);
  length_ = 0;
  return *this;
}

Whirlpool& Whirlpool::update(const void* data, std::size_t length) {
  detail::bufferBlocks(buffer_, length_, data, length, [this](const std::uint8_t* block) { compress(block); });
  return *this;
}

std::uint8_t* Whirlpool::final(std::uint8_t* out) {
  constexpr std::size_t kCountSize = 32;
  std::size_t used = length_ % kBlockSize;
  buffer_[used++] = 0x80;
  if (used > kBlockSize - kCountSize) {
    std::memset(buffer_ + used, 0, kBlockSize - used);
    compress(buffer_);
    used = 0;
  }
  std::memset(buffer_ + used, 0, kBlockSize - 16 - used);
  // The 256-bit count of bits: only its low 67 bits can be non-zero.
  storeBig(length_ >> 61, buffer_ + kBlockSize - 16);
  storeBig(length_ << 3, buffer_ + kBlockSize - 8);
  compress(buffer_);
  for (int i = 0; i < 8; ++i) storeBig(hash_[i], out + 8 * i);
  return out;
}

std::uint8_t* Whirlpool::digest(const void* data, std::size_t length, std::uint8_t* out) {
  return Whirlpool().init().update(data, length).final(out);
}

// Miyaguchi-Preneel over the block cipher W: the key schedule runs the same
// rounds with the round constants as keys.
void Whirlpool::compress(const std::uint8_t* block) {
  std::uint64_t message[8], key[8], state[8], next[8];
  for (int i = 0; i < 8; ++i) {
    message[i] = loadBig(block + 8 * i);
    key[i] = hash_[i];
    state[i] = message[i] ^ key[i];
  }
  for (int r = 0; r < kRounds; ++r) {
    const std::uint64_t constant[8] = {kRoundConstants[r]};
    round(key, next, constant);
    std::memcpy(key, next, sizeof key);
    round(state, next, key);
    std::memcpy(state, next, sizeof state);
  }
  for (int i = 0; i < 8; ++i) hash_[i] ^= state[i] ^ message[i];
}

}  // namespace crypto
