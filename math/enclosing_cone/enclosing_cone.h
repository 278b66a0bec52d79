#pragma once

#include <cstdint>

#include "math/enclosing_cone/cone.h"
#include "math/types/vector4.h"

namespace math {

// Marsaglia's xorshift128 from its published initial state; each cone search
// starts a fresh one, so the same points always give the same cone.
struct ShuffleState {
  std::uint32_t x = 123456789, y = 362436069, z = 521288629, w = 88675123;

  std::uint32_t next();
};

// Up to three points the cone's boundary must pass through; pushing onto a
// full set does nothing.
struct ConeSupport {
  Vector4 points[3];
  std::uint32_t count = 0;

  void push(const Vector4& p);
};

// Points beyond the first kMaxConePoints are not considered.
inline constexpr std::uint32_t kMaxConePoints = 1024;

// The narrowest cone from apex holding the points: its unit axis and its half
// opening angle in radians. No points give axis (1, 0, 0) and angle 0.
bool minimalEnclosingCone(const Vector4& apex, const Vector4* points, std::uint32_t count, Vector4& axis,
                          float& halfAngle);

// The cone whose boundary passes through the support directions.
void coneFromSupport(Cone& out, const Vector4& apex, const ConeSupport& support);

// The narrowest cone holding the first n points with the support on its boundary.
void minimalConeRecurse(Cone& out, const Vector4& apex, const Vector4* points, std::uint32_t n,
                        const ConeSupport& support);

// Fisher-Yates over [first, end).
void shufflePoints(Vector4* first, Vector4* end, ShuffleState& state);

}  // namespace math
