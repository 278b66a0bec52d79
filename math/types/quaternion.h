#pragma once

#include "math/types/vector4.h"

namespace math {

struct Matrix44;

// Scalar part first. The axis-angle helpers below use Vector4 in the
// (x, y, z, w) order instead.
struct alignas(16) Quaternion {
  float w, x, y, z;

  // From the rotation part of a matrix.
  static void fromMatrix44(Quaternion& out, const Matrix44& m);
  // Normalised interpolation along the shorter arc; t is not clamped.
  static void nlerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t);
  // Rows 0 to 2 the rotation, each row's fourth float repeating its third;
  // row 3 zero.
  static void toMatrix44(Matrix44& out, const Quaternion& q);
  // (axis sin(h), cos(h)), h half the angle; the axis is not normalised.
  static void fromAxisAngleDeg(float angleDeg, const Vector4& axis, Vector4& out);
};

static_assert(sizeof(Quaternion) == 16);

// The rotation of an (x, y, z, w) quaternion of any length; nearly zero ones
// give the identity.
void quatXyzwToMatrix44(const Vector4& q, Matrix44& out);

}  // namespace math
