#pragma once

#include "math/types/vector3.h"

namespace math {

struct Matrix44;

struct alignas(16) Vector4 {
  float x, y, z, w;

  // (v.x, v.y, v.z, 0).
  static void fromVector3(Vector4& out, const Vector3& v);
};

static_assert(sizeof(Vector4) == 16);

// Scales all four lanes by the refined reciprocal square root of x² + y² + z²;
// a vector whose xyz is exactly zero is copied unchanged.
void normalize3(Vector4& out, const Vector4& v);
// The same over all four lanes, without the zero test.
void normalize4(Vector4& out, const Vector4& v);

// v.x row0 + v.y row1 + v.z row2, all four lanes.
void transformVector(Vector4& out, const Vector4& v, const Matrix44& m);
// transformVector plus row3.
void transformPoint(Vector4& out, const Vector4& v, const Matrix44& m);

// Turns v about the axis (normalised here) by degrees; an axis shorter than
// 1e-6 leaves v as it is. v and out may be the same vector.
void rotateVectorAboutAxis(const Vector4& v, Vector4& out, const Vector4& axis, float angleDeg);

}  // namespace math
