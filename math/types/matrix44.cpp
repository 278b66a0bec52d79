/*
 * Builds, combines and inverts 4x4 matrices for row vectors, so in a product a x b the transform a
 * applies first. Products and one of the inverses work on whole rows in SSE registers; the rest is
 * scalar code. Functions that take a matrix finish reading it, or work in a local, before writing
 * to out can disturb what they still need, which is what lets out be an input. Rotations pass
 * through quaternions in two orders: compose and lerpTransform use the scalar-first Quaternion,
 * rotationBetween a Vector4 with the scalar last.
 */
#include "math/types/matrix44.h"

#include <xmmintrin.h>

#include <cmath>

#include "math/types/matrix33.h"
#include "math/scalar/scalar.h"
#include "math/types/quaternion.h"
#include "math/types/vector_ops.h"

namespace math {

namespace {

Vector4 row(const Matrix44& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]}; }

void setRow(Matrix44& m, int i, const Vector4& v) {
  m.m[i][0] = v.x;
  m.m[i][1] = v.y;
  m.m[i][2] = v.z;
  m.m[i][3] = v.w;
}

Matrix44 identity() {
  Matrix44 r{};
  r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
  return r;
}

// The three indices of 0 to 3 other than i.
const int kOthers[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// Determinant of the 3x3 minor without row i and column j.
float minor3(const Matrix44& m, int i, int j) {
  // Both index lists ascend, so the minor keeps the order of the matrix; the sign (-1)^(i + j) is
  // left to the caller. For i = 1, j = 0 the rows are 0, 2, 3 and the columns 1, 2, 3.
  const int* r = kOthers[i];
  const int* c = kOthers[j];
  auto e = [&](int a, int b) { return m.m[r[a]][c[b]]; };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

// The four rows loaded once into registers: a product reuses them for each row of the other
// matrix, and a later store to the source does not change them.
struct Rows {
  __m128 r[4];
  explicit Rows(const Matrix44& m)
      : r{_mm_loadu_ps(m.m[0]), _mm_loadu_ps(m.m[1]), _mm_loadu_ps(m.m[2]), _mm_loadu_ps(m.m[3])} {}
};

// The row vector v x M, four lanes at a time; without row 3 for v.w = 0.
__m128 rowTimes(__m128 v, const Rows& m, bool withRow3) {
  // Each shuffle spreads one lane of v over all four, so the result is a weighted sum of whole
  // rows and needs no horizontal adds.
  __m128 r = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), m.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), m.r[1]));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), m.r[2]));
  if (withRow3) r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), m.r[3]));
  return r;
}

// Lane i: (-1)^i times the determinant of x, y, z without column i, with
// pq = (s01, s02, s03, s12) and rs = (s13, s23, -, -) the 2x2 determinants
// y_j z_k - y_k z_j. Column k of an inverse is this for the other three rows.
__m128 cross4(__m128 x, __m128 pq, __m128 rs) {
  __m128 s12 = _mm_shuffle_ps(pq, pq, _MM_SHUFFLE(3, 3, 3, 3));
  __m128 s13 = _mm_shuffle_ps(rs, rs, _MM_SHUFFLE(0, 0, 0, 0));
  __m128 s23 = _mm_shuffle_ps(rs, rs, _MM_SHUFFLE(1, 1, 1, 1));
  // t1 = (s23, -s23, s13, -s12), t2 = (-s13, s03, -s03, s02), t3 = (s12, -s02, s01, -s01)
  __m128 t1 = _mm_movelh_ps(_mm_unpacklo_ps(s23, s23), _mm_unpacklo_ps(s13, s12));
  __m128 t2 = _mm_movelh_ps(_mm_unpacklo_ps(s13, _mm_shuffle_ps(pq, pq, _MM_SHUFFLE(2, 2, 2, 2))),
                            _mm_unpacklo_ps(_mm_shuffle_ps(pq, pq, _MM_SHUFFLE(2, 2, 2, 2)),
                                            _mm_shuffle_ps(pq, pq, _MM_SHUFFLE(1, 1, 1, 1))));
  __m128 t3 = _mm_movelh_ps(_mm_unpacklo_ps(s12, _mm_shuffle_ps(pq, pq, _MM_SHUFFLE(1, 1, 1, 1))),
                            _mm_unpacklo_ps(_mm_shuffle_ps(pq, pq, _MM_SHUFFLE(0, 0, 0, 0)),
                                            _mm_shuffle_ps(pq, pq, _MM_SHUFFLE(0, 0, 0, 0))));
  // The t vectors hold the bare determinants; the signs listed above are applied through these.
  // _mm_set_ps takes lane 3 first, so the arguments read backwards.
  const __m128 sign1 = _mm_set_ps(-1.0f, 1.0f, -1.0f, 1.0f);  // lanes 0..3: + - + -
  const __m128 sign2 = _mm_set_ps(1.0f, -1.0f, 1.0f, -1.0f);  // - + - +
  const __m128 sign3 = _mm_set_ps(-1.0f, 1.0f, -1.0f, 1.0f);  // + - + -
  // Lane i leaves out x_i and takes the other three coordinates in ascending order: lane 2
  // combines x0, x1 and x3 with s13, s03 and s01.
  __m128 x1 = _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 0, 1));  // (x1, x0, x0, x0)
  __m128 x2 = _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 2, 2));  // (x2, x2, x1, x1)
  __m128 x3 = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 3, 3));  // (x3, x3, x3, x2)
  // With rows 1, 2 and 3 of the identity as x, y, z, only s23 and x1 are 1, so the sum is (1, 0,
  // 0, 0): column 0 of the inverse.
  __m128 r = _mm_mul_ps(x1, _mm_mul_ps(t1, sign1));
  r = _mm_add_ps(r, _mm_mul_ps(x2, _mm_mul_ps(t2, sign2)));
  return _mm_add_ps(r, _mm_mul_ps(x3, _mm_mul_ps(t3, sign3)));
}

// The six 2x2 determinants of rows y and z, packed for cross4.
void pairDeterminants(__m128 y, __m128 z, __m128& pq, __m128& rs) {
  // pq = (y0 z1 - y1 z0, y0 z2 - y2 z0, y0 z3 - y3 z0, y1 z2 - y2 z1)
  __m128 ya = _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 0, 0, 0));
  __m128 zb = _mm_shuffle_ps(z, z, _MM_SHUFFLE(2, 3, 2, 1));
  __m128 yb = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 2, 1));
  __m128 za = _mm_shuffle_ps(z, z, _MM_SHUFFLE(1, 0, 0, 0));
  pq = _mm_sub_ps(_mm_mul_ps(ya, zb), _mm_mul_ps(yb, za));
  // rs = (y1 z3 - y3 z1, y2 z3 - y3 z2, -, -)
  __m128 yc = _mm_shuffle_ps(y, y, _MM_SHUFFLE(0, 0, 2, 1));
  __m128 zd = _mm_shuffle_ps(z, z, _MM_SHUFFLE(0, 0, 3, 3));
  __m128 yd = _mm_shuffle_ps(y, y, _MM_SHUFFLE(0, 0, 3, 3));
  __m128 zc = _mm_shuffle_ps(z, z, _MM_SHUFFLE(0, 0, 2, 1));
  // Lanes 2 and 3 hold y0 z0 - y0 z0 and are filler; cross4 reads only lanes 0 and 1 of rs.
  rs = _mm_sub_ps(_mm_mul_ps(yc, zd), _mm_mul_ps(yd, zc));
}

}  // namespace

void Matrix44::transformVector4(Vector4& out, const Vector4& v, const Matrix44& m) {
  _mm_storeu_ps(&out.x, rowTimes(_mm_loadu_ps(&v.x), Rows(m), true));
}

// Rows has its own copy of b, and the four results wait in r until a has been read, so out may be
// a, b or both.
void Matrix44::multiply(Matrix44& out, const Matrix44& a, const Matrix44& b) {
  Rows rows(b);
  __m128 r[4];
  for (int i = 0; i < 4; ++i) r[i] = rowTimes(_mm_loadu_ps(a.m[i]), rows, true);
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(out.m[i], r[i]);
}

// Treats a's fourth column as (0, 0, 0, 1) whatever it holds: rows 0 to 2 get no share of b's
// translation, and row 3 gets it exactly once.
void Matrix44::multiplyAffine(Matrix44& out, const Matrix44& a, const Matrix44& b) {
  Rows rows(b);
  __m128 r[4];
  for (int i = 0; i < 4; ++i) r[i] = rowTimes(_mm_loadu_ps(a.m[i]), rows, false);
  r[3] = _mm_add_ps(r[3], rows.r[3]);
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(out.m[i], r[i]);
}

void Matrix44::transpose(Matrix44& out, const Matrix44& m) {
  // Transposing straight into out would, when out is m, overwrite entries still to be read from
  // the other side of the diagonal.
  Matrix44 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  }
  out = r;
}

void Matrix44::transpose3x3(Matrix44& out, const Matrix44& m) {
  Matrix44 r = m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[j][i];
  }
  out = r;
}

void Matrix44::toAffine(Matrix44& out, const Matrix44& m) {
  out = m;
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
  out.m[3][3] = 1.0f;
}

void Matrix44::copy(Matrix44& out, const Matrix44& m) { out = m; }

bool Matrix44::getRow(Vector4& out, const Matrix44& m, int i) {
  if (i < 0 || i > 3) return false;
  out = row(m, i);
  return true;
}

void Matrix44::assignRows3(Matrix44& out, const Matrix44& m) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) out.m[i][j] = m.m[i][j];
  }
}

void Matrix44::setScale(Matrix44& out, const Vector4& v) {
  Matrix44 r{};
  r.m[0][0] = v.x;
  r.m[1][1] = v.y;
  r.m[2][2] = v.z;
  r.m[3][3] = 1.0f;
  out = r;
}

void Matrix44::setTranslation(Matrix44& out, const Vector4& v) {
  Matrix44 r = identity();
  // All four floats go into row 3, so v.w becomes m[3][3]; an affine result needs v.w = 1.
  setRow(r, 3, v);
  out = r;
}

// The angle is in radians. A positive one turns y toward z: at a quarter turn (0, 1, 0) becomes
// row 1, (0, 0, 1).
void Matrix44::setRotationX(Matrix44& out, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  out = identity();
  out.m[1][1] = c;
  out.m[1][2] = s;
  out.m[2][1] = -s;
  out.m[2][2] = c;
}

// Here the minus sign sits above the diagonal, so a positive angle turns z toward x: at a quarter
// turn (0, 0, 1) becomes (1, 0, 0).
void Matrix44::setRotationY(Matrix44& out, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  out = identity();
  out.m[0][0] = c;
  out.m[0][2] = -s;
  out.m[2][0] = s;
  out.m[2][2] = c;
}

// Only x and y are normalised; direction goes into row 2 as given, so its length becomes the scale
// of that axis. If up is parallel to direction, both cross products vanish, normalize3 passes the
// zeros through and rows 0 and 1 end up zero. Row 3 and the fourth column come from source.
void Matrix44::setBasisFromDirection(const Matrix44& source, const Vector4& up, const Vector4& direction,
                                     Matrix44& out) {
  Matrix44 r = source;
  Vector4 x, y;
  normalize3(x, detail::cross3(up, direction));
  normalize3(y, detail::cross3(direction, x));
  const Vector4* axes[3] = {&x, &y, &direction};
  for (int i = 0; i < 3; ++i) {
    r.m[i][0] = axes[i]->x;
    r.m[i][1] = axes[i]->y;
    r.m[i][2] = axes[i]->z;
  }
  out = r;
}

// All sixteen minors are taken before the first write to out, so out may be m. The determinant is
// the expansion along row 0 and reuses four of them.
void Matrix44::inverse(Matrix44& out, const Matrix44& m) {
  float minors[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) minors[i][j] = minor3(m, i, j);
  }
  float det = m.m[0][0] * minors[0][0] - m.m[0][1] * minors[0][1] + m.m[0][2] * minors[0][2] -
              m.m[0][3] * minors[0][3];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The swapped indices transpose the cofactors, as the inverse requires: out[0][1] is
      // -minors[1][0] / det.
      float c = minors[j][i];
      out.m[i][j] = ((i + j) & 1 ? -c : c) / det;
    }
  }
}

void Matrix44::inverseSimd(Matrix44& out, const Matrix44& m) {
  __m128 a = _mm_loadu_ps(m.m[0]);
  __m128 b = _mm_loadu_ps(m.m[1]);
  __m128 c = _mm_loadu_ps(m.m[2]);
  __m128 d = _mm_loadu_ps(m.m[3]);
  __m128 cdPq, cdRs, abPq, abRs;
  pairDeterminants(c, d, cdPq, cdRs);
  pairDeterminants(a, b, abPq, abRs);
  // Columns of the adjugate: (b, c, d), -(a, c, d), (d, a, b), -(c, a, b),
  // the last two reordered cyclically so they expand over the pairs of a, b.
  __m128 col0 = cross4(b, cdPq, cdRs);
  __m128 col1 = _mm_sub_ps(_mm_setzero_ps(), cross4(a, cdPq, cdRs));
  __m128 col2 = cross4(d, abPq, abRs);
  __m128 col3 = _mm_sub_ps(_mm_setzero_ps(), cross4(c, abPq, abRs));

  // Row 0 times column 0 of the adjugate is the determinant. The products are summed by folding
  // the upper two lanes onto the lower two, then lane 1 onto lane 0.
  __m128 p = _mm_mul_ps(a, col0);
  p = _mm_add_ps(p, _mm_movehl_ps(p, p));
  __m128 det = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
  __m128 r = _mm_rcp_ss(det);
  // One Newton step, 2r - det r², squares the relative error of the estimate: for det = 4 and r =
  // 0.249 it gives 0.249996. For det = 0 the estimate is infinite and the step yields NaN, which
  // then fills the whole result.
  r = _mm_sub_ss(_mm_add_ss(r, r), _mm_mul_ss(det, _mm_mul_ss(r, r)));
  r = _mm_shuffle_ps(r, r, 0);

  col0 = _mm_mul_ps(col0, r);
  col1 = _mm_mul_ps(col1, r);
  col2 = _mm_mul_ps(col2, r);
  col3 = _mm_mul_ps(col3, r);
  // The vectors are columns of the inverse up to here, while memory holds rows.
  _MM_TRANSPOSE4_PS(col0, col1, col2, col3);
  _mm_storeu_ps(out.m[0], col0);
  _mm_storeu_ps(out.m[1], col1);
  _mm_storeu_ps(out.m[2], col2);
  _mm_storeu_ps(out.m[3], col3);
}

// For orthonormal axes the transpose is the inverse rotation, and the new translation is the old
// one negated and turned by it. With rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) and translation (5, 0,
// 0), row 3 becomes (0, 5, 0). Scaled axes would need a general inverse.
void Matrix44::inverseRigid(Matrix44& out, const Matrix44& m) {
  Matrix44 r;
  transpose3x3(r, m);
  Vector4 t = row(m, 3);
  for (int j = 0; j < 3; ++j) r.m[3][j] = -(t.x * r.m[0][j] + t.y * r.m[1][j] + t.z * r.m[2][j]);
  r.m[3][3] = m.m[3][3];
  out = r;
}

Matrix44& Matrix44::compose(Matrix44& out, const Vector4& translation, const Quaternion& rotation,
                            const Vector4& scale) {
  Quaternion::toMatrix44(out, rotation);
  // Each row is scaled by its own factor, so the scale acts along the object's axes before the
  // rotation. The fourth column must be cleared because toMatrix44 leaves a copy of the third
  // float there.
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int i = 0; i < 3; ++i) {
    out.m[i][0] *= s[i];
    out.m[i][1] *= s[i];
    out.m[i][2] *= s[i];
    out.m[i][3] = 0.0f;
  }
  setRow(out, 3, translation);
  return out;
}

void Matrix44::lerpTransform(Matrix44& out, const Matrix44& a, const Matrix44& b, float t) {
  Quaternion qa, qb, q;
  Quaternion::fromMatrix44(qa, a);
  Quaternion::fromMatrix44(qb, b);
  Quaternion::nlerp(q, qa, qb, t);
  // The translation is worked out before toMatrix44 writes out, which may be a or b and has its
  // row 3 zeroed by that call.
  float tx = a.m[3][0] + (b.m[3][0] - a.m[3][0]) * t;
  float ty = a.m[3][1] + (b.m[3][1] - a.m[3][1]) * t;
  float tz = a.m[3][2] + (b.m[3][2] - a.m[3][2]) * t;
  Quaternion::toMatrix44(out, q);
  out.m[3][0] = tx;
  out.m[3][1] = ty;
  out.m[3][2] = tz;
}

bool Matrix44::rotationBetween(Matrix44& out, const Vector4& a, const Vector4& b) {
  Vector4 na, nb;
  normalize3(na, a);
  normalize3(nb, b);
  Vector4 axis = detail::cross3(na, nb);
  float axisLen = detail::length3(axis);
  // Between unit vectors this length is the sine of the angle, so a tiny value means parallel or
  // opposite, and the dot product tells which. A zero a or b also ends here, with a dot product of
  // 0 and the identity, which keeps la * lb below from being zero.
  if (axisLen < 1e-6f) {
    if (detail::dot3(na, nb) < 0.0f) {
      setRotationX(out, 180.0f * kDegToRad);
      return false;
    }
    out = identity();
    return true;
  }
  // The unsigned angle between the directions, about their unit normal: the
  // result takes a onto b whatever plane they span.
  float la = detail::length3(a), lb = detail::length3(b);
  float c = detail::dot3(a, b) / (la * lb);
  // Rounding can push the quotient just past 1 in magnitude, where acos returns NaN.
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  float angleDeg = std::acos(c) * 57.295776f;
  Vector4 q;
  Quaternion::fromAxisAngleDeg(angleDeg, detail::scale(axis, 1.0f / axisLen), q);
  quatXyzwToMatrix44(q, out);
  return true;
}

// The z axis points from target back to eye, so the view looks along -z. The axes fill the
// columns, which makes the 3x3 part the inverse rotation, and row 3 moves eye to the origin. For
// eye (0, 0, 5), target at the origin and up (0, 1, 0), m[3][2] is -5 and the target lies at z =
// -5. An up parallel to the view direction leaves the x and y columns zero.
void Matrix44::lookAtRH(Matrix44& out, const Vector4& eye, const Vector4& target, const Vector4& up) {
  Vector4 z, x;
  Vector4 back = detail::sub(eye, target);
  back.w = 0.0f;
  normalize3(z, back);
  Vector4 side = detail::cross3(up, z);
  normalize3(x, side);
  Vector4 y = detail::cross3(z, x);
  Matrix44 r;
  r.m[0][0] = x.x, r.m[0][1] = y.x, r.m[0][2] = z.x, r.m[0][3] = 0.0f;
  r.m[1][0] = x.y, r.m[1][1] = y.y, r.m[1][2] = z.y, r.m[1][3] = 0.0f;
  r.m[2][0] = x.z, r.m[2][1] = y.z, r.m[2][2] = z.z, r.m[2][3] = 0.0f;
  r.m[3][0] = -detail::dot3(x, eye);
  r.m[3][1] = -detail::dot3(y, eye);
  r.m[3][2] = -detail::dot3(z, eye);
  r.m[3][3] = 1.0f;
  out = r;
}

// The angle, in radians, spans the horizontal field, since m[0][0] comes from it and m[1][1] is
// that times aspect. As w is -z, the entries in row 2 shift the image after the divide by +offsetX
// and -offsetY.
void Matrix44::perspectiveFovRH(Matrix44& out, float offsetX, float offsetY, float divisor, float angle,
                                float aspect, float zNear, float zFar) {
  Matrix44 r{};
  r.m[0][0] = 1.0f / (divisor * std::tan(angle * 0.5f));
  r.m[1][1] = r.m[0][0] * aspect;
  r.m[2][0] = -offsetX;
  r.m[2][1] = offsetY;
  // These two terms map z = -zNear to depth 0 and z = -zFar to 1. With 1 and 101 both are -1.01: z
  // = -1 gives 0, and z = -101 gives 101, which w = 101 divides to 1.
  r.m[2][2] = zFar / (zNear - zFar);
  r.m[2][3] = -1.0f;
  r.m[3][2] = zNear * zFar / (zNear - zFar);
  out = r;
}

// Here fov is the vertical field and x is narrowed by aspect: a right angle with aspect 2 gives
// scales of 0.5 and 1.
void Matrix44::perspectiveFovAspectRH(Matrix44& out, float fov, float aspect, float zNear, float zFar) {
  Matrix44 r{};
  float cot = 1.0f / std::tan(fov * 0.5f);
  r.m[0][0] = cot / aspect;
  r.m[1][1] = cot;
  r.m[2][2] = zFar / (zNear - zFar);
  r.m[2][3] = -1.0f;
  r.m[3][2] = zNear * zFar / (zNear - zFar);
  out = r;
}

// Maps left and right to -1 and 1, bottom and top to -1 and 1, and zNear and zFar to 0 and 1. For
// left 0 and right 800 the scale is 0.0025 and the shift -1, so x = 400 lands on 0. Each pair of
// limits must differ, as their difference is a divisor.
void Matrix44::orthoOffCenterLH(Matrix44& out, float left, float right, float top, float bottom, float zNear,
                                float zFar) {
  Matrix44 r = identity();
  r.m[0][0] = 2.0f / (right - left);
  r.m[1][1] = 2.0f / (top - bottom);
  r.m[2][2] = 1.0f / (zFar - zNear);
  r.m[3][0] = (left + right) / (left - right);
  r.m[3][1] = (top + bottom) / (bottom - top);
  r.m[3][2] = zNear / (zNear - zFar);
  out = r;
}

void Matrix44::setObliqueNearPlane(Matrix44& out, const Matrix44& projection, const Matrix44& view,
                                   const Plane& plane) {
  // Planes go from world to view space by the inverse transpose.
  Matrix44 affine, inv, invT;
  toAffine(affine, view);
  inverse(inv, affine);
  transpose(invT, inv);
  Vector4 n = detail::point(plane.normal);
  Vector4 p = detail::point(plane.point);
  Vector4 world = {n.x, n.y, n.z, -detail::dot3(n, p)};
  Vector4 c;
  transformVector4(c, world, invT);
  // c.w is the plane equation's value at the view-space origin; flipping the sign puts the camera
  // on the negative side whichever way the caller's normal points.
  if (c.w > 0.0f) c = detail::scale(c, -1.0f);

  // Q: the clip-space corner opposite the plane, back in view space.
  Matrix44 projInv;
  inverse(projInv, projection);
  Vector4 corner = {c.x > 0.0f ? 1.0f : -1.0f, c.y > 0.0f ? 1.0f : -1.0f, 1.0f, 1.0f};
  Vector4 q;
  transformVector4(q, corner, projInv);
  Vector4 col3 = {projection.m[0][3], projection.m[1][3], projection.m[2][3], projection.m[3][3]};
  // This factor makes clip z equal clip w at q, so that corner keeps depth 1, while points on the
  // plane get depth 0.
  float a = detail::dot4(q, col3) / detail::dot4(c, q);

  Matrix44 r = projection;
  r.m[0][2] = a * c.x;
  r.m[1][2] = a * c.y;
  r.m[2][2] = a * c.z;
  r.m[3][2] = a * c.w;
  out = r;
}

float Matrix44::minorDeterminant(const float m[4][4], const int rows[3], const int cols[3]) {
  float s[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s[r * 3 + c] = m[rows[r]][cols[c]];
  return Matrix33::determinant(s);
}

bool Matrix44::inverseChecked(const float m[4][4], float out[4][4]) {
  static constexpr int kUpper[3] = {0, 1, 2};
  // With a fourth column of (0, 0, 0, m33) the expansion along it has a single term, so one 3x3
  // determinant is enough. The threshold is absolute: a uniform scale of 0.00001 gives 1e-15 and
  // is refused.
  float det = minorDeterminant(m, kUpper, kUpper) * m[3][3];
  if (std::fabs(det) < 1e-12f) return false;
  float r[4][4];
  for (int i = 0; i < 4; ++i) {
    int rows[3];
    for (int k = 0, n = 0; k < 4; ++k)
      if (k != i) rows[n++] = k;
    for (int j = 0; j < 4; ++j) {
      int cols[3];
      for (int k = 0, n = 0; k < 4; ++k)
        if (k != j) cols[n++] = k;
      float sign = (i + j) % 2 ? -1.0f : 1.0f;
      // Writing to [j][i] transposes the cofactors into the adjugate; r keeps m intact until the
      // last minor is read, as out may be m.
      r[j][i] = sign * minorDeterminant(m, rows, cols) / det;
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = r[i][j];
  return true;
}

bool Matrix44::tryInverse(const float m[4][4], float out[4][4]) { return inverseChecked(m, out); }

}  // namespace math
