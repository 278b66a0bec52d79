/*
 * Derives six clip planes from a view-projection matrix and tests spheres and boxes against them.
 * setFromMatrix has to run first, because the tests read the planes or the matrix it stores. A
 * shape is rejected only when it lies wholly behind one plane, so one that is outside near a
 * frustum corner can still pass.
 */
#include "math/frustum/frustum.h"

#include <cmath>

#include "math/types/plane.h"

namespace math {

namespace {

Vector4 column(const Matrix44& m, int j) { return {m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}; }
Vector4 add(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vector4 sub(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }

// Clip coordinate j of a row vector is its product with column j.
void planesOf(Vector4 (&planes)[Frustum::kPlaneCount], const Matrix44& m) {
  Vector4 c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2), c3 = column(m, 3);
  // Clip z runs from 0 to w, so the near plane is column 2 alone, while x and y run from -w to w.
  planes[Frustum::kNear] = c2;
  planes[Frustum::kFar] = sub(c3, c2);
  planes[Frustum::kRight] = sub(c3, c0);
  planes[Frustum::kLeft] = add(c3, c0);
  planes[Frustum::kBottom] = add(c3, c1);
  planes[Frustum::kTop] = sub(c3, c1);
}

// A negative zero counts as outside, like any other set sign bit.
bool farCornerInside(const Vector4& plane, const AABB& box) {
  // If this corner is behind, the whole box is: for plane (1, 0, 0, -5) and x from -2 to 4, it
  // gives 4 - 5 = -1.
  float x = plane.x > 0.0f ? box.max.x : box.min.x;
  float y = plane.y > 0.0f ? box.max.y : box.min.y;
  float z = plane.z > 0.0f ? box.max.z : box.min.z;
  return !std::signbit(plane.x * x + plane.y * y + plane.z * z + plane.w);
}

}  // namespace

void Frustum::setFromMatrix(const Matrix44& viewProjection) {
  Vector4 raw[kPlaneCount];
  planesOf(raw, viewProjection);
  // Unit normals make plane distances true lengths, comparable with a sphere's radius.
  for (int i = 0; i < kPlaneCount; ++i) Plane::normalize(raw[i], planes[i]);
  matrix = viewProjection;
}

bool Frustum::intersectsSphere(const Sphere& sphere) const {
  const Vector3& c = sphere.centre;
  for (const Vector4& p : planes) {
    if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -sphere.radius) return false;
  }
  return true;
}

bool Frustum::intersectsAABB(const AABB& box) const {
  for (const Vector4& p : planes) {
    if (!farCornerInside(p, box)) return false;
  }
  return true;
}

bool testBoxAgainstFrustumPlanes(const Frustum& frustum, const Matrix44& boxToWorld, const AABB& box) {
  Matrix44 combined;
  // Only signs are read below, so these planes can stay unnormalised.
  Matrix44::multiplyAffine(combined, boxToWorld, frustum.matrix);
  Vector4 planes[Frustum::kPlaneCount];
  planesOf(planes, combined);
  for (const Vector4& p : planes) {
    if (!farCornerInside(p, box)) return false;
  }
  return true;
}

}  // namespace math
