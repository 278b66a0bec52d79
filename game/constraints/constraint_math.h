#pragma once

#include "math/types/matrix44.h"
#include "math/types/quaternion.h"
#include "math/types/vector4.h"

// The vector, quaternion and matrix operations of the constraints and their
// neighbours that math/types does not have. Quaternions are (w, x, y, z);
// vectors use their xyz lanes unless a name says otherwise.
namespace game::cmath {

math::Quaternion multiply(const math::Quaternion& a, const math::Quaternion& b);  // Hamilton product
math::Quaternion fromAxisAngle(const math::Vector4& axis, float radians);
math::Quaternion conjugate(const math::Quaternion& q);
// The conjugate, normalised.
math::Quaternion inverse(const math::Quaternion& q);
// The vector part of q (0, v) q^-1.
math::Vector4 rotate(const math::Quaternion& q, const math::Vector4& v);

math::Vector4 add(const math::Vector4& a, const math::Vector4& b);
math::Vector4 subtract(const math::Vector4& a, const math::Vector4& b);
math::Vector4 scale(const math::Vector4& v, float s);
float dot(const math::Vector4& a, const math::Vector4& b);
math::Vector4 cross(const math::Vector4& a, const math::Vector4& b);  // w 0
float distance(const math::Vector4& a, const math::Vector4& b);
float distanceSquared(const math::Vector4& a, const math::Vector4& b);
float smaller(float a, float b);
// xyz normalised by the refined reciprocal square root; a zero vector stays zero.
math::Vector4 normalize(const math::Vector4& v);

// Row 0, 1 or 2 with w 0; row 3 is the position (w 0 as well).
math::Vector4 row(const math::Matrix44& m, int i);
float rowLength(const math::Matrix44& m, int i);
// xyz of row 2 or 3 (the position) from v; w of the row is kept.
void setRow(math::Matrix44& m, int i, const math::Vector4& v);
// Row 2 normalised, row 0 = normalize(row 1 x row 2), row 1 = normalize(row 2 x row 0).
void orthonormalize(math::Matrix44& m);
// m turned so that its axis `axis` (0 or 2) runs along to - from, reversed when
// that would point against the current axis; the other two axes follow by
// orthonormalisation and the position stays.
void frameAlong(math::Matrix44& m, int axis, const math::Vector4& from, const math::Vector4& to);
// diag(x, y, z, 1).
math::Matrix44 scaleMatrix(float x, float y, float z);

// The transposed 3x3 part with position -(p.x col0 + p.y col1 + p.z col2)
// of it: the inverse of a rotation plus translation.
math::Matrix44 inverseRigid(const math::Matrix44& m);
math::Matrix44 multiply(const math::Matrix44& a, const math::Matrix44& b);
// The point p x m (w taken as 1).
math::Vector4 transformPoint(const math::Vector4& p, const math::Matrix44& m);

}  // namespace game::cmath
