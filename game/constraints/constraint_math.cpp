/*
 * Supplies small value-returning operations on vectors, quaternions and matrices, some computed
 * here and some passed on to the math library. Matrices hold their axes in rows 0 to 2 and the
 * position in row 3, and points multiply from the left, so in a product the left matrix acts
 * first. The frame builders read the axes they need before overwriting them and rely on
 * normalize() leaving a zero vector zero, so degenerate input gives zero rows and no division by
 * zero.
 */
#include "game/constraints/constraint_math.h"

#include <cmath>

namespace game::cmath {

// As rotate() puts q on the left, the product a b turns by b first and then by a.
math::Quaternion multiply(const math::Quaternion& a, const math::Quaternion& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The axis must have unit length, or the result is no unit quaternion.
math::Quaternion fromAxisAngle(const math::Vector4& axis, float radians) {
  float s = std::sin(radians * 0.5f);
  return {std::cos(radians * 0.5f), axis.x * s, axis.y * s, axis.z * s};
}

math::Quaternion conjugate(const math::Quaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }

math::Quaternion inverse(const math::Quaternion& q) {
  math::Quaternion c = conjugate(q);
  // The lanes are shifted by one here, w travelling in x, and shifted back on return.
  math::Vector4 lanes{c.w, c.x, c.y, c.z}, n;
  math::normalize4(n, lanes);
  return {n.x, n.y, n.z, n.w};
}

math::Vector4 rotate(const math::Quaternion& q, const math::Vector4& v) {
  // For a q of length L the result is also L times as long, since inverse() divides by the length
  // and not by its square: length 2 doubles v.
  math::Quaternion r = multiply(multiply(q, {0.0f, v.x, v.y, v.z}), inverse(q));
  return {r.x, r.y, r.z, 0.0f};
}

math::Vector4 add(const math::Vector4& a, const math::Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
math::Vector4 subtract(const math::Vector4& a, const math::Vector4& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
math::Vector4 scale(const math::Vector4& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
float dot(const math::Vector4& a, const math::Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
math::Vector4 cross(const math::Vector4& a, const math::Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
float distanceSquared(const math::Vector4& a, const math::Vector4& b) {
  math::Vector4 d = subtract(a, b);
  return dot(d, d);
}
float distance(const math::Vector4& a, const math::Vector4& b) { return std::sqrt(distanceSquared(a, b)); }
float smaller(float a, float b) { return b < a ? b : a; }

math::Vector4 normalize(const math::Vector4& v) {
  math::Vector4 out;
  math::normalize3(out, v);
  return out;
}

math::Vector4 row(const math::Matrix44& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2], 0.0f}; }
float rowLength(const math::Matrix44& m, int i) {
  math::Vector4 r = row(m, i);
  return std::sqrt(dot(r, r));
}
void setRow(math::Matrix44& m, int i, const math::Vector4& v) {
  m.m[i][0] = v.x;
  m.m[i][1] = v.y;
  m.m[i][2] = v.z;
}

namespace {
void setAxis(math::Matrix44& m, int i, const math::Vector4& v) {
  setRow(m, i, v);
  m.m[i][3] = 0.0f;
}
}  // namespace

// Row 2 keeps its direction and row 1 only gives the side to lean to; the old row 0 is not read.
// Rows (0, 1, 0.5) and (0, 0, 2) for 1 and 2 end as (0, 1, 0) and (0, 0, 1).
void orthonormalize(math::Matrix44& m) {
  math::Vector4 z = normalize(row(m, 2));
  math::Vector4 x = normalize(cross(row(m, 1), z));
  math::Vector4 y = normalize(cross(z, x));
  setAxis(m, 0, x);
  setAxis(m, 1, y);
  setAxis(m, 2, z);
}

void frameAlong(math::Matrix44& m, int axis, const math::Vector4& from, const math::Vector4& to) {
  math::Vector4 d = normalize(subtract(to, from));
  // The reversal limits the turn to 90 degrees: an axis (1, 0, 0) with from at x = 3 and to at x =
  // 1 stays (1, 0, 0).
  if (dot(d, row(m, axis)) < 0.0f) d = scale(d, -1.0f);
  if (axis == 2) {
    setAxis(m, 2, d);
    orthonormalize(m);
    return;
  }
  // The first axis: the third follows from it and the current second.
  math::Vector4 z = normalize(cross(d, row(m, 1)));
  math::Vector4 y = normalize(cross(z, d));
  setAxis(m, 0, d);
  setAxis(m, 1, y);
  setAxis(m, 2, z);
}

math::Matrix44 scaleMatrix(float x, float y, float z) {
  return {{{x, 0.0f, 0.0f, 0.0f}, {0.0f, y, 0.0f, 0.0f}, {0.0f, 0.0f, z, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// Holds only for axes of unit length: with an axis of length 2, m times the result has 4 on the
// diagonal, not 1.
math::Matrix44 inverseRigid(const math::Matrix44& m) {
  math::Matrix44 r;
  math::Matrix44::inverseRigid(r, m);
  return r;
}

math::Matrix44 multiply(const math::Matrix44& a, const math::Matrix44& b) {
  math::Matrix44 r;
  math::Matrix44::multiply(r, a, b);
  return r;
}

math::Vector4 transformPoint(const math::Vector4& p, const math::Matrix44& m) {
  math::Vector4 r;
  math::transformPoint(r, p, m);
  return r;
}

}  // namespace game::cmath
