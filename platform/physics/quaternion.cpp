/*
 * Computes the angle and the relative turn between two rotations through Bullet's math types.
 */
#include "platform/physics/quaternion.h"

#include <LinearMath/btQuaternion.h>

#include "platform/physics/detail_bullet.h"

namespace platform::physics {

float angleShortestPath(const Vector4& a, const Vector4& b) {
  return btQuaternion(a.x, a.y, a.z, a.w).angleShortestPath(btQuaternion(b.x, b.y, b.z, b.w));
}

Vector4 relativeRotation(const Transform& a, const Transform& b) {
  // A rotation matrix's transpose is its inverse, so this undoes a's turn before b's.
  btMatrix3x3 turn = detail::toBt(a).getBasis().transpose() * detail::toBt(b).getBasis();
  btQuaternion q;
  turn.getRotation(q);
  return {q.x(), q.y(), q.z(), q.w()};
}

}  // namespace platform::physics
