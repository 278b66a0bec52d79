#include "math/random/random.h"

#include <cmath>

namespace math {

namespace {
Random gRandom;
Rand15 gRand15;
}  // namespace

Random* Random::global() { return &gRandom; }

std::uint32_t Random::next(Random* s) {
  std::uint32_t t = s->x ^ (s->x << 11);
  s->x = s->y;
  s->y = s->z;
  s->z = s->w;
  s->w = s->w ^ (s->w >> 19) ^ t ^ (t >> 8);
  return s->w;
}

float Random::nextFloat(Random* s, float low, float high) {
  constexpr float kInv2Pow32 = 2.3283064e-10f;
  float r = low + static_cast<float>(next(s)) * ((high - low) * kInv2Pow32);
  // Words within 128 of 2^32 round up to 2^32 as floats and would give high
  // itself, which callers that scale to an index cannot take.
  if (r >= high && high > low) r = std::nextafter(high, low);
  return r;
}

std::uint32_t Random::nextIndex(Random* s, std::uint32_t n) { return next(s) % n; }

int rand15() { return gRand15.next(); }

void srand15(std::uint32_t seed) { gRand15.state = seed; }

}  // namespace math
