/*
 * Turns draws from math::rand15 into directions: r3dRandomDirectionNear takes a vector from
 * r3dRandomUnitVector and uses its part perpendicular to the input as the way to tilt.
 */
#include "math/r3d/random_direction.h"

#include <cmath>

#include "math/r3d/detail.h"
#include "math/random/random.h"
#include "math/scalar/scalar.h"

using namespace r3d::detail;

namespace {
constexpr float kInvRandMax = 3.0518509e-05f;  // 1 / 32767
}

void r3dRandomUnitVector(r3dV* out) {
  float x = static_cast<float>(math::rand15()) * kInvRandMax - 0.5f;
  float y = static_cast<float>(math::rand15()) * kInvRandMax - 0.5f;
  float z = static_cast<float>(math::rand15()) * kInvRandMax - 0.5f;
  *out = normalized({x, y, z});
}

void r3dRandomDirectionNear(const r3dV* direction, float angle, r3dV* out) {
  if (length(*direction) < 1e-6f) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  r3dV d = *direction;
  r3dV r;
  r3dRandomUnitVector(&r);
  r3dV q = sub(r, scale(d, dot(d, r)));
  if (length(q) <= 1e-6f) {
    *out = d;
    return;
  }
  q = normalized(q);
  // A sideways step of sin(a) tilts by atan(sin(a)), so an angle of 30 degrees deviates by at most
  // about 26.6.
  float s = std::sin(static_cast<float>(math::rand15()) * kInvRandMax * angle * math::kDegToRad);
  *out = normalized(add(d, scale(q, s)));
}
