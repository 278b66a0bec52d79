#pragma once

#include <cstdint>

namespace math {

// Marsaglia's xorshift-128. One program-wide state, no lock, never reseeded.
struct Random {
  std::uint32_t x = 123456789u;
  std::uint32_t y = 362436069u;
  std::uint32_t z = 521288629u;
  std::uint32_t w = 88675123u;

  static Random* global();
  // One step; returns the new w.
  static std::uint32_t next(Random* state);
  // low + w (high - low) 2^-32, kept below high.
  static float nextFloat(Random* state, float low, float high);
  // w modulo n; n must not be 0.
  static std::uint32_t nextIndex(Random* state, std::uint32_t n);
};

// The classic 15-bit linear congruential generator that C libraries ship as
// rand(): results 0 to 32767 whatever the platform's own rand does. One
// program-wide state starting at seed 1; not safe across threads.
inline constexpr int kRand15Max = 32767;
int rand15();
void srand15(std::uint32_t seed);

// The same sequence on a state of its own, for a user whose draws must not
// move the program-wide one.
struct Rand15 {
  std::uint32_t state = 1u;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
  }
};

}  // namespace math
