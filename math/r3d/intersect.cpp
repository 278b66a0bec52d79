#include "math/r3d/intersect.h"

#include <cmath>

#include "math/r3d/detail.h"

using namespace r3d::detail;

int r3dSegmentsIntersect2D(const r2dV* a, const r2dV* b, const r2dV* c, const r2dV* d, r2dV* point) {
  r2dV ab = sub(*b, *a);
  r2dV cd = sub(*d, *c);
  float den = cross(cd, ab);
  if (std::fabs(den) < 1e-6f) return 0;
  float m = cross(ab, sub(*c, *a)) / den;
  if (m < -1e-6f || m > 1.000001f) return 0;
  r2dV local;
  r2dV& p = point ? *point : local;
  p = add(*c, scale(cd, m));
  constexpr float kSlack = 0.0001f;
  if (p.x < std::fmin(a->x, b->x) - kSlack || p.x > std::fmax(a->x, b->x) + kSlack ||
      p.y < std::fmin(a->y, b->y) - kSlack || p.y > std::fmax(a->y, b->y) + kSlack)
    return 0;
  return 1;
}
