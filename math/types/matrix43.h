#pragma once

#include "math/types/vector3.h"

namespace math {

// Four rows of three coordinates: the axes, then the translation.
struct alignas(16) Matrix43 {
  Vector3 rows[4];
};

static_assert(sizeof(Matrix43) == 64);

}  // namespace math
