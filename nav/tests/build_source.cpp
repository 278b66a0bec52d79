/*
 * Builds small polygon meshes in code as input for the navigation tests.
 */
#include "build_source.h"

#include <algorithm>

namespace navtest {

// Needs at least one point, since the first one seeds both corners of the box.
void Source::bounds(r3dV* min, r3dV* max) const {
  *min = *max = points[0];
  for (const r3dV& p : points) {
    min->x = std::min(min->x, p.x), min->y = std::min(min->y, p.y), min->z = std::min(min->z, p.z);
    max->x = std::max(max->x, p.x), max->y = std::max(max->y, p.y), max->z = std::max(max->z, p.z);
  }
}

Source squareWithHole() {
  Source s;
  for (int z = 0; z <= 3; ++z)
    for (int x = 0; x <= 3; ++x) s.points.push_back(r3dV{x * 10.0f, 0, z * 10.0f});
  auto at = [](int x, int z) { return z * 4 + x; };
  for (int z = 0; z < 3; ++z)
    for (int x = 0; x < 3; ++x) {
      if (x == 1 && z == 1) continue;
      // Corners run clockwise with x to the right and z up; at(1, 1) is 5, the point (10, 10).
      std::int32_t a = at(x, z), b = at(x, z + 1), c = at(x + 1, z + 1), d = at(x + 1, z);
      if (x == 0 && z == 0) {
        s.rings.push_back({a, b, c});
        s.rings.push_back({a, c, d});
      } else {
        s.rings.push_back({a, b, c, d});
      }
    }
  return s;
}

}  // namespace navtest
