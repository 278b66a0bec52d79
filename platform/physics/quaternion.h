#pragma once

#include "platform/physics/object.h"

namespace platform::physics {

// Quaternions as (x, y, z, w) in a Vector4.
// The angle of the shortest turn between two rotations, in [0, π].
float angleShortestPath(const Vector4& a, const Vector4& b);

}  // namespace platform::physics
