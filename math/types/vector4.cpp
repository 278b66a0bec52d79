/*
 * Normalises vectors with an SSE square-root estimate and multiplies row vectors by matrices. The
 * transforms ignore v.w and store only after reading, so out may be v.
 */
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
  // For s = 4 an estimate of 0.499 becomes 0.499997. For s = 0 the estimate is infinite and the
  // product NaN, hence the zero test in normalize3.
  return 0.5f * r * (3.0f - s * r * r);
}

// v.x row0 + v.y row1 + v.z row2, four lanes at a time.
__m128 linearPart(const Vector4& v, const Matrix44& m) {
  __m128 r = _mm_mul_ps(_mm_set1_ps(v.x), _mm_loadu_ps(m.m[0]));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.y), _mm_loadu_ps(m.m[1])));
  return _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.z), _mm_loadu_ps(m.m[2])));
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

void transformVector(Vector4& out, const Vector4& v, const Matrix44& m) { _mm_storeu_ps(&out.x, linearPart(v, m)); }

void transformPoint(Vector4& out, const Vector4& v, const Matrix44& m) {
  _mm_storeu_ps(&out.x, _mm_add_ps(linearPart(v, m), _mm_loadu_ps(m.m[3])));
}

// A turned vector gets w = 0, because the matrix's fourth column is zero in rows 0 to 2; the early
// return keeps v.w.
void rotateVectorAboutAxis(const Vector4& v, Vector4& out, const Vector4& axis, float angleDeg) {
  Vector4 n = axis;
  float len = detail::length3(n);
  if (len < 1e-6f) {
    out = v;
    return;
  }
  // fromAxisAngleDeg takes the axis as given, so a length other than 1 would change the angle.
  n = detail::scale(n, 1.0f / len);
  Vector4 q;
  Quaternion::fromAxisAngleDeg(angleDeg, n, q);
  Matrix44 r;
  quatXyzwToMatrix44(q, r);
  transformVector(out, v, r);
}

}  // namespace math
