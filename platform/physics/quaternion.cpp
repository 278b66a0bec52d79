#include "platform/physics/quaternion.h"

#include <LinearMath/btQuaternion.h>

namespace platform::physics {

float angleShortestPath(const Vector4& a, const Vector4& b) {
  return btQuaternion(a.x, a.y, a.z, a.w).angleShortestPath(btQuaternion(b.x, b.y, b.z, b.w));
}

}  // namespace platform::physics
