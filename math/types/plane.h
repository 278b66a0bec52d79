#pragma once

#include "math/types/vector3.h"
#include "math/types/vector4.h"

namespace math {

// A plane through a point with a normal.
struct alignas(16) Plane {
  Vector3 point;
  Vector3 normal;

  // The equation (a, b, c, d) divided by the length of (a, b, c); a zero
  // normal gives (0, 0, 0, 0).
  static void normalize(const Vector4& plane, Vector4& out);
};

static_assert(sizeof(Plane) == 32);

}  // namespace math
