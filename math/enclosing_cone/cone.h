#pragma once

#include "math/types/vector4.h"

namespace math {

struct alignas(16) Cone {
  Vector4 apex;
  Vector4 axis;  // unit length
  float cosHalfAngle;
};

// True when axis . (p - apex) >= |p - apex| cosHalfAngle - tolerance.
bool pointInCone(const Vector4& p, const Cone& cone, float tolerance);

}  // namespace math
