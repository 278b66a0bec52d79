/*
 * Scales a plane equation to a unit normal: (0, 3, 4, 10) becomes (0, 0.6, 0.8, 2).
 */
#include "math/types/plane.h"

#include <cmath>

namespace math {

void Plane::normalize(const Vector4& plane, Vector4& out) {
  float len = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
  if (len == 0.0f) {
    out = {0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  out = {plane.x / len, plane.y / len, plane.z / len, plane.w / len};
}

}  // namespace math
