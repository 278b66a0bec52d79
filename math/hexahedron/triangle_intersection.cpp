#include "math/hexahedron/triangle_intersection.h"

#include <cmath>
#include <utility>

#include "math/types/vector_ops.h"

namespace math {

namespace {

// Where a triangle crosses the other's plane: the parameter interval along
// the crossing line's projection axis and the space points of its ends.
struct Interval {
  float t[2];
  Vector4 p[2];
};

// Signed distances of the corners of t to the plane of other; false when all
// lie strictly on one side.
bool planeDistances(const Vector4 other[3], const Vector4 t[3], float eps, Vector4& normal, float d[3]) {
  normal = detail::cross3(detail::sub(other[1], other[0]), detail::sub(other[2], other[0]));
  float offset = -detail::dot3(normal, other[0]);
  for (int i = 0; i < 3; ++i) {
    d[i] = detail::dot3(normal, t[i]) + offset;
    if (std::fabs(d[i]) < eps) d[i] = 0.0f;
  }
  return !(d[0] * d[1] > 0.0f && d[0] * d[2] > 0.0f);
}

// The point on edge lone-other where the distance runs through zero.
void edgeCrossing(const Vector4 t[3], const float proj[3], const float d[3], int lone, int other, float& param,
                  Vector4& point) {
  float f = d[lone] / (d[lone] - d[other]);
  param = proj[lone] + (proj[other] - proj[lone]) * f;
  point = detail::add(t[lone], detail::scale(detail::sub(t[other], t[lone]), f));
}

// False for a triangle lying in the other's plane.
bool crossingInterval(const Vector4 t[3], const float d[3], int axis, Interval& out) {
  float proj[3];
  for (int i = 0; i < 3; ++i) proj[i] = (&t[i].x)[axis];
  int lone;
  if (d[0] * d[1] > 0.0f) {
    lone = 2;
  } else if (d[0] * d[2] > 0.0f) {
    lone = 1;
  } else if (d[1] * d[2] > 0.0f || d[0] != 0.0f) {
    lone = 0;
  } else if (d[1] != 0.0f) {
    lone = 1;
  } else if (d[2] != 0.0f) {
    lone = 2;
  } else {
    return false;
  }
  int a = (lone + 1) % 3, b = (lone + 2) % 3;
  edgeCrossing(t, proj, d, lone, a, out.t[0], out.p[0]);
  edgeCrossing(t, proj, d, lone, b, out.t[1], out.p[1]);
  if (out.t[0] > out.t[1]) {
    std::swap(out.t[0], out.t[1]);
    std::swap(out.p[0], out.p[1]);
  }
  return true;
}

}  // namespace

int triangleTriangleSegment(const Vector4 t1[3], const Vector4 t2[3], Vector4* segment, float eps) {
  Vector4 n1, n2;
  float du[3], dv[3];
  if (!planeDistances(t1, t2, eps, n1, du)) return 0;
  if (!planeDistances(t2, t1, eps, n2, dv)) return 0;

  Vector4 dir = detail::cross3(n1, n2);
  float ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
  int axis = 0;
  if (az > ax && az > ay) {
    axis = 2;
  } else if (ay > ax) {
    axis = 1;
  }

  Interval i1, i2;
  if (!crossingInterval(t1, dv, axis, i1) || !crossingInterval(t2, du, axis, i2)) return 0;
  if (i1.t[1] < i2.t[0] || i2.t[1] < i1.t[0]) return 0;
  if (segment) {
    segment[0] = i1.t[0] > i2.t[0] ? i1.p[0] : i2.p[0];
    segment[1] = i1.t[1] < i2.t[1] ? i1.p[1] : i2.p[1];
  }
  return 1;
}

void planeFromTriangle(Plane& out, const Vector4& a, const Vector4& b, const Vector4& c) {
  Vector4 n;
  normalize3(n, detail::cross3(detail::sub(b, a), detail::sub(c, a)));
  out.point = detail::vector3(a);
  out.normal = detail::vector3(n);
}

}  // namespace math
