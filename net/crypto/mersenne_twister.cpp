/*
 * Generates MT19937 outputs from a state of 624 words. Both seedings leave index_ at the end of
 * the state, so the next output first regenerates all the words, and later outputs temper them one
 * by one until they run out.
 */
#include "net/crypto/mersenne_twister.h"

#include <algorithm>

namespace crypto {

namespace {
constexpr unsigned kN = MersenneTwister::kStateWords;
constexpr unsigned kM = 397;
}  // namespace

void MersenneTwister::seed(std::uint32_t value) {
  state_[0] = value;
  for (unsigned i = 1; i < kN; ++i) state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
  index_ = kN;
}

void MersenneTwister::seedByArray(const std::uint32_t* words, unsigned count) {
  seed(19650218u);
  if (count == 0) return;
  unsigned i = 1, j = 0;
  // With 4 words this runs 624 times, j cycling through 0 to 3; with more than 624 words it runs
  // once for each, so that all of them count.
  for (unsigned k = std::max(kN, count); k; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + words[j] + j;
    if (++i >= kN) {
      state_[0] = state_[kN - 1];
      i = 1;
    }
    if (++j >= count) j = 0;
  }
  for (unsigned k = kN - 1; k; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) - i;
    if (++i >= kN) {
      state_[0] = state_[kN - 1];
      i = 1;
    }
  }
  state_[0] = 0x80000000u;
}

void MersenneTwister::regenerate() {
  for (unsigned k = 0; k < kN; ++k) {
    std::uint32_t y = (state_[k] & 0x80000000u) | (state_[(k + 1) % kN] & 0x7FFFFFFFu);
    // Works in place: from k = 227 on, k + 397 wraps round to words already renewed in this pass,
    // as the recurrence requires.
    state_[k] = state_[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0);
  }
  index_ = 0;
}

std::uint32_t MersenneTwister::next() {
  if (index_ >= kN) regenerate();
  std::uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

void MersenneTwister::fillBytes(void* buffer, std::size_t length) {
  auto out = static_cast<std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(next() >> 24);
}

}  // namespace crypto
