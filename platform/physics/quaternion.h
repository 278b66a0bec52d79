#pragma once

#include "platform/physics/object.h"

namespace platform::physics {

// Quaternions as (x, y, z, w) in a Vector4.
// The angle of the shortest turn between two rotations, in [0, π].
float angleShortestPath(const Vector4& a, const Vector4& b);
// The rotation of b's axes seen in a's frame, as a unit quaternion.
Vector4 relativeRotation(const Transform& a, const Transform& b);

}  // namespace platform::physics
