#include "math/types/vector4.h"

#include <xmmintrin.h>

#include "math/types/matrix44.h"
#include "math/types/quaternion.h"
#include "math/types/vector_ops.h"

namespace math {

namespace {

// The processor's reciprocal square-root estimate with one Newton step.
float refinedRsqrt(float s) {
  float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
  return 0.5f * r * (3.0f - s * r * r);
}

}  // namespace

void Vector4::fromVector3(Vector4& out, const Vector3& v) { out = {v.x, v.y, v.z, 0.0f}; }

void normalize3(Vector4& out, const Vector4& v) {
  float s = v.x * v.x + v.y * v.y + v.z * v.z;
  if (s == 0.0f) {
    out = v;
    return;
  }
  out = detail::scale(v, refinedRsqrt(s));
}

void normalize4(Vector4& out, const Vector4& v) { out = detail::scale(v, refinedRsqrt(detail::dot4(v, v))); }

void transformVector(Vector4& out, const Vector4& v, const Matrix44& m) {
  Vector4 r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3];
  out = r;
}

void transformPoint(Vector4& out, const Vector4& v, const Matrix44& m) {
  Vector4 r;
  transformVector(r, v, m);
  out = {r.x + m.m[3][0], r.y + m.m[3][1], r.z + m.m[3][2], r.w + m.m[3][3]};
}

void rotateVectorAboutAxis(const Vector4& v, Vector4& out, const Vector4& axis, float angleDeg) {
  Vector4 n = axis;
  float len = detail::length3(n);
  if (len < 1e-6f) {
    out = v;
    return;
  }
  n = detail::scale(n, 1.0f / len);
  Vector4 q;
  Quaternion::fromAxisAngleDeg(angleDeg, n, q);
  Matrix44 r;
  quatXyzwToMatrix44(q, r);
  transformVector(out, v, r);
}

}  // namespace math
