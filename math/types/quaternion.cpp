/*
 * Converts between rotation matrices, quaternions and axis-angle pairs, and blends quaternions.
 * The signs follow the row-vector layout, so m[1][2] - m[2][1] is 4wx, and both directions of
 * conversion have to agree on that.
 */
#include "math/types/quaternion.h"

#include <cmath>

#include "math/scalar/scalar.h"
#include "math/types/matrix44.h"
#include "math/types/vector_ops.h"

namespace math {

void Quaternion::fromMatrix44(Quaternion& out, const Matrix44& m) {
  float t = m.m[0][0] + m.m[1][1] + m.m[2][2];
  if (t > 0.0f) {
    // The trace of a rotation is 4w² - 1, so root is 2w and k is 1 / (4w). The identity has trace
    // 3, root 2 and w = 1.
    float root = std::sqrt(t + 1.0f);
    float k = 0.5f / root;
    out = {0.5f * root, (m.m[1][2] - m.m[2][1]) * k, (m.m[2][0] - m.m[0][2]) * k, (m.m[0][1] - m.m[1][0]) * k};
    return;
  }
  // With w small or zero, the largest diagonal entry picks the largest of x, y, z, which keeps the
  // divisor r away from zero. A half turn about x, diagonal (1, -1, -1), gives i = 0, r = 2 and
  // (0, 1, 0, 0). The cyclic j and k keep the signs right.
  int i = 0;
  if (m.m[1][1] > m.m[0][0]) i = 1;
  if (m.m[2][2] > m.m[i][i]) i = 2;
  int j = (i + 1) % 3;
  int k = (j + 1) % 3;
  float r = std::sqrt(m.m[i][i] - m.m[j][j] - m.m[k][k] + 1.0f);
  float v[3] = {0.0f, 0.0f, 0.0f};
  float w = 0.0f;
  v[i] = 0.5f * r;
  if (r != 0.0f) {
    float s = 0.5f / r;
    w = (m.m[j][k] - m.m[k][j]) * s;
    v[j] = (m.m[i][j] + m.m[j][i]) * s;
    v[k] = (m.m[i][k] + m.m[k][i]) * s;
  }
  out = {w, v[0], v[1], v[2]};
}

void Quaternion::nlerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t) {
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  // q and -q are the same rotation, so b is negated when it lies in the opposite half. For unit
  // inputs and t in 0..1 the mix then cannot be zero, which normalize4 does not test.
  float tb = d < 0.0f ? -t : t;
  float ta = 1.0f - t;
  Vector4 mix = {ta * a.w + tb * b.w, ta * a.x + tb * b.x, ta * a.y + tb * b.y, ta * a.z + tb * b.z};
  Vector4 n;
  normalize4(n, mix);
  out = {n.x, n.y, n.z, n.w};
}

// q must have unit length, as nothing here divides by it.
void Quaternion::toMatrix44(Matrix44& out, const Quaternion& q) {
  float w = q.w, x = q.x, y = q.y, z = q.z;
  float r[3][3] = {
      {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
      {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
      {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)},
  };
  for (int i = 0; i < 3; ++i) {
    out.m[i][0] = r[i][0];
    out.m[i][1] = r[i][1];
    out.m[i][2] = r[i][2];
    out.m[i][3] = r[i][2];
  }
  out.m[3][0] = out.m[3][1] = out.m[3][2] = out.m[3][3] = 0.0f;
}

// An axis of length 2 at 90 degrees ends up as a turn of about 127 once the quaternion is
// normalised.
void Quaternion::fromAxisAngleDeg(float angleDeg, const Vector4& axis, Vector4& out) {
  float h = angleDeg * 0.5f * kDegToRad;
  float s = std::sin(h);
  out = {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

void quatXyzwToMatrix44(const Vector4& q, Matrix44& out) {
  float n = detail::dot4(q, q);
  Matrix44 r{};
  r.m[3][3] = 1.0f;
  if (n < 1e-6f) {
    r.m[0][0] = r.m[1][1] = r.m[2][2] = 1.0f;
    out = r;
    return;
  }
  // Dividing by the squared length here replaces normalising q: for (0, 0, 2, 2), n is 8 and f
  // 0.25, so row 0 is (0, 1, 0).
  float f = 2.0f / n;
  float x = q.x, y = q.y, z = q.z, w = q.w;
  r.m[0][0] = 1.0f - (y * y + z * z) * f;
  r.m[0][1] = (x * y + w * z) * f;
  r.m[0][2] = (x * z - w * y) * f;
  r.m[1][0] = (x * y - w * z) * f;
  r.m[1][1] = 1.0f - (x * x + z * z) * f;
  r.m[1][2] = (y * z + w * x) * f;
  r.m[2][0] = (x * z + w * y) * f;
  r.m[2][1] = (y * z - w * x) * f;
  r.m[2][2] = 1.0f - (x * x + y * y) * f;
  out = r;
}

}  // namespace math
