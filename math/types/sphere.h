/*
 * A centre and radius, 20 bytes padded to 32 by alignment.
 */
#pragma once

#include "math/types/vector3.h"

namespace math {

struct alignas(16) Sphere {
  Vector3 centre;
  float radius;
};

static_assert(sizeof(Sphere) == 32);

}  // namespace math
