#pragma once

#include "math/types/plane.h"
#include "math/types/vector4.h"

namespace math {
struct Quaternion;
}

namespace math {

// Row vectors: a point p becomes p x M; rows 0 to 2 are the axes, row 3 the
// translation. Projections keep Direct3D's conventions (depth 0..1).
// Outputs may be the same object as an input.
struct alignas(16) Matrix44 {
  float m[4][4];

  // The row vector v x M over all four lanes.
  // Determinant of the 3x3 submatrix with the given rows and columns.
  static float minorDeterminant(const float m[4][4], const int rows[3], const int cols[3]);
  // Inverse of an affine matrix (fourth column (0, 0, 0, m33)): false, out
  // untouched, when the determinant of the upper 3x3 part times m33 is below
  // 1e-12 in magnitude.
  static bool inverseChecked(const float m[4][4], float out[4][4]);
  static bool tryInverse(const float m[4][4], float out[4][4]);

  static void transformVector4(Vector4& out, const Vector4& v, const Matrix44& m);
  static void multiply(Matrix44& out, const Matrix44& a, const Matrix44& b);
  // A x B reading only xyz of A's rows, then B's row 3 added to row 3.
  static void multiplyAffine(Matrix44& out, const Matrix44& a, const Matrix44& b);
  static void transpose(Matrix44& out, const Matrix44& m);
  // The 3x3 part transposed; the fourth column and row 3 are kept.
  static void transpose3x3(Matrix44& out, const Matrix44& m);
  // The fourth column set to (0, 0, 0, 1).
  static void toAffine(Matrix44& out, const Matrix44& m);
  static void copy(Matrix44& out, const Matrix44& m);
  // False, out untouched, for an index outside 0 to 3.
  static bool getRow(Vector4& out, const Matrix44& m, int i);
  // xyz of every row copied; out's fourth column stays.
  static void assignRows3(Matrix44& out, const Matrix44& m);

  static void setScale(Matrix44& out, const Vector4& v);
  static void setTranslation(Matrix44& out, const Vector4& v);
  static void setRotationX(Matrix44& out, float angle);
  static void setRotationY(Matrix44& out, float angle);
  // out = source with rows 0 to 2 rebuilt from up and direction.
  static void setBasisFromDirection(const Matrix44& source, const Vector4& up, const Vector4& direction,
                                    Matrix44& out);

  // Cofactor inverses; neither tests for a zero determinant. The SIMD form
  // takes 1/det from the processor's estimate refined once.
  static void inverse(Matrix44& out, const Matrix44& m);
  static void inverseSimd(Matrix44& out, const Matrix44& m);
  // Inverse of a rotation plus translation; not checked to be one.
  static void inverseRigid(Matrix44& out, const Matrix44& m);

  // The quaternion's rotation rows scaled by scale's x, y and z (fourth
  // column zero), with the four floats of translation as row 3.
  static Matrix44& compose(Matrix44& out, const Vector4& translation, const Quaternion& rotation,
                           const Vector4& scale);

  // Rotation by quaternion interpolation, translation linearly.
  static void lerpTransform(Matrix44& out, const Matrix44& a, const Matrix44& b, float t);
  // The rotation that turns direction a into direction b. Opposite directions
  // give a half turn about x and false.
  static bool rotationBetween(Matrix44& out, const Vector4& a, const Vector4& b);

  static void lookAtRH(Matrix44& out, const Vector4& eye, const Vector4& target, const Vector4& up);
  static void perspectiveFovRH(Matrix44& out, float offsetX, float offsetY, float divisor, float angle, float aspect,
                               float zNear, float zFar);
  static void perspectiveFovAspectRH(Matrix44& out, float fov, float aspect, float zNear, float zFar);
  static void orthoOffCenterLH(Matrix44& out, float left, float right, float top, float bottom, float zNear,
                               float zFar);
  // The projection with its near plane replaced by a world plane (water
  // reflections clip at the surface).
  static void setObliqueNearPlane(Matrix44& out, const Matrix44& projection, const Matrix44& view,
                                  const Plane& plane);
};

static_assert(sizeof(Matrix44) == 64);

}  // namespace math
