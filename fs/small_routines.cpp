/*
 * Small stateless helpers: a reference-count test, where an empty reference counts as not owned,
 * and float arithmetic on vectors and intervals.
 */
#include "fs/small_routines.h"

#include <cmath>

namespace mem {

bool isSoleOwner(const PoolRef& ref) { return ref && ref->refCount() == 1; }

}  // namespace mem

namespace {
constexpr float kEmptyInterval = 1e-6f;
}

void r3dMulAdd(const float a[3], const float b[3], float s, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i] * s;
}

void r3dScale(const float v[3], float s, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = v[i] * s;
}

void r3dTransformPoint2D(const float p[2], float out[2], const float m[9]) {
  // For rows (0,1), (-1,0), (5,0) the point (2,3) becomes (-3+5, 2+0) = (2,2).
  float x = p[0], y = p[1];  // out may be p
  for (int i = 0; i < 2; ++i) out[i] = x * m[0 * 3 + i] + y * m[1 * 3 + i] + m[2 * 3 + i];
}

float r3dLengthSq2D(const float v[2]) { return v[0] * v[0] + v[1] * v[1]; }

bool r3dAbsLess(float a, float b) { return b > std::fabs(a); }

float r3dRemap(float a, float b, float c, float d, float t) {
  // Avoids dividing by a width near zero.
  if (std::fabs(d - c) < kEmptyInterval) return a;
  // t is not limited: 0..10 from 2..4 gives 5 at 3 and 15 at 5.
  return a + (b - a) * (t - c) / (d - c);
}

// Expects c <= d.
float r3dRemapClamped(float a, float b, float c, float d, float t) {
  if (c > t) return a;
  if (t > d) return b;
  return r3dRemap(a, b, c, d, t);
}

float r3dClamp(float low, float high, float x) {
  if (x < low) return low;
  if (x > high) return high;
  return x;
}
