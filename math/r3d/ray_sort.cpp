#include "math/r3d/ray_sort.h"

#include <algorithm>
#include <cmath>

#include "math/r3d/detail.h"

// The order compares each point's own projection, so it is a strict weak
// ordering for the library sort (points that are not numbers go last, as equals).
int r3dSortPointsAlongRay(const r3dV* direction, int count, r3dV* points) {
  if (count <= 1) return 1;
  const r3dV d = *direction;
  std::sort(points, points + count, [&d](const r3dV& p, const r3dV& q) {
    float kp = r3d::detail::dot(p, d);
    float kq = r3d::detail::dot(q, d);
    if (std::isnan(kq)) return !std::isnan(kp);
    return kp < kq;
  });
  return 1;
}
