/*
 * Stores a 16-byte aligned box as its min and max corners.
 */
#pragma once

#include "math/types/vector3.h"

namespace math {

struct alignas(16) AABB {
  Vector3 min, max;
};

static_assert(sizeof(AABB) == 32);

}  // namespace math
