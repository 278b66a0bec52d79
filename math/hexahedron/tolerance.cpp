/*
 * Tolerance comparisons for points, and an in-place merge that expects near points to be
 * neighbours already.
 */
#include "math/hexahedron/tolerance.h"

#include <cmath>

namespace math {

bool LessWithinTolerance::operator()(const Vector4& p, const Vector4& q) const {
  if (std::fabs(p.x - q.x) > tol) return p.x < q.x;
  if (std::fabs(p.y - q.y) > tol) return p.y < q.y;
  return p.z < q.z;
}

bool EqualWithinTolerance::operator()(const Vector4& p, const Vector4& q) const {
  return std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol && std::fabs(p.z - q.z) <= tol;
}

Vector4* uniqueWithinTolerance(Vector4* first, Vector4* last, float tol) {
  if (first == last) return last;
  EqualWithinTolerance equal{tol};
  Vector4* kept = first;
  for (Vector4* p = first + 1; p != last; ++p) {
    // Comparing with the last kept point stops a chain from collapsing: x values 0, 0.6 and 1.2
    // with tol 1 keep 0 and 1.2.
    if (!equal(*kept, *p)) *++kept = *p;
  }
  return kept + 1;
}

bool equal3Exact(const Vector4& a, const Vector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace math
