#pragma once

#include "math/types/aabb.h"
#include "math/types/matrix44.h"
#include "math/types/sphere.h"
#include "math/types/vector4.h"

namespace math {

// The six planes of a view-projection, positive side inside, and the matrix
// they came from.
struct alignas(16) Frustum {
  enum PlaneIndex { kNear = 0, kFar = 1, kRight = 2, kLeft = 3, kBottom = 4, kTop = 5, kPlaneCount = 6 };

  Vector4 planes[kPlaneCount];
  Matrix44 matrix;

  void setFromMatrix(const Matrix44& viewProjection);
  // False once the centre lies farther than the radius behind a plane.
  bool intersectsSphere(const Sphere& sphere) const;
  // False when the corner farthest along some plane's normal is behind it;
  // a corner exactly on the plane counts as inside.
  bool intersectsAABB(const AABB& box) const;
};

// The same corner test for a box given in its own frame, against the planes
// of boxToWorld times the frustum's matrix (not normalised).
bool testBoxAgainstFrustumPlanes(const Frustum& frustum, const Matrix44& boxToWorld, const AABB& box);

}  // namespace math
