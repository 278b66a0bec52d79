/*
 * Measures angles between vectors, in space or within a coordinate plane. Signed plane angles join
 * an arccosine, which has no sign, with the sign of a cross term, and the plane cosines are taken
 * from those angles. r3dAngleAroundAxis returns radians, while the other functions that return an
 * angle give degrees.
 */
#include "math/r3d/angle.h"

#include <cmath>

#include "math/r3d/detail.h"
#include "math/scalar/scalar.h"

using namespace r3d::detail;

namespace {

constexpr float kRadToDeg = 57.295776f;
using math::kDegToRad;

float signedAngle(const r3dV& a, const r3dV& b, float crossTerm) {
  float deg = std::acos(cosAngle(a, b)) * kRadToDeg;
  // fmax also turns a NaN angle into 0.
  deg = std::fmin(std::fmax(deg, 0.0f), 180.0f);
  return crossTerm < 0.0f ? -deg : deg;
}

float clampedCos(float deg) { return std::fmin(std::fmax(std::cos(deg * kDegToRad), -1.0f), 1.0f); }

bool allBelow(const r3dV& v, float t) { return std::fabs(v.x) < t && std::fabs(v.y) < t && std::fabs(v.z) < t; }

}  // namespace

float r3dVectorCosAngle(const r3dV* a, const r3dV* b) { return cosAngle(*a, *b); }

float r3dVector2DCosAngle(const r2dV* a, const r2dV* b) {
  float l = length(*a) * length(*b);
  // The product of the lengths is tested, so lengths 0.0005 and 0.001 already return 0, as if
  // perpendicular.
  if (l < 1e-6f) return 0.0f;
  return std::fmin(std::fmax(dot(*a, *b) / l, -1.0f), 1.0f);
}

float r3dVectorAngleDeg(const r3dV* a, const r3dV* b) { return std::acos(cosAngle(*a, *b)) * kRadToDeg; }

float r3dVectorAngleXZ(const r3dV* a, const r3dV* b) {
  // Positive from z towards x: a = (0, 0, 1) and b = (1, 0, 0) give 90, swapped they give -90.
  return signedAngle({a->x, 0.0f, a->z}, {b->x, 0.0f, b->z}, b->x * a->z - b->z * a->x);
}

float r3dVectorAngleXY(const r3dV* a, const r3dV* b) {
  return signedAngle({a->x, a->y, 0.0f}, {b->x, b->y, 0.0f}, b->y * a->x - b->x * a->y);
}

float r3dVectorAngleYZ(const r3dV* a, const r3dV* b) {
  return signedAngle({0.0f, a->y, a->z}, {0.0f, b->y, b->z}, b->z * a->y - b->y * a->z);
}

float r3dVectorAngle2D(const r2dV* a, const r2dV* b) {
  // Placing y in the z slot makes the angle positive from y towards x, opposite to
  // r3dVectorAngleXY.
  r3dV a3 = {a->x, 0.0f, a->y};
  r3dV b3 = {b->x, 0.0f, b->y};
  return r3dVectorAngleXZ(&a3, &b3);
}

float r3dVectorCosXZ(const r3dV* a, const r3dV* b) { return clampedCos(r3dVectorAngleXZ(a, b)); }
float r3dVectorCosXY(const r3dV* a, const r3dV* b) { return clampedCos(r3dVectorAngleXY(a, b)); }
float r3dVectorCosYZ(const r3dV* a, const r3dV* b) { return clampedCos(r3dVectorAngleYZ(a, b)); }

void r3dVectorSinCosXZ(const r3dV* a, const r3dV* b, float* sine, float* cosine) {
  float la = std::sqrt(a->x * a->x + a->z * a->z);
  float lb = std::sqrt(b->x * b->x + b->z * b->z);
  float s = 0.0f;
  float c = 1.0f;
  // If either projection is too short, the result stays at sine 0 and cosine 1, meaning no turn.
  if (la >= 1e-6f && lb >= 1e-6f) {
    float ax = a->x / la, az = a->z / la;
    float bx = b->x / lb, bz = b->z / lb;
    s = bx * az - bz * ax;
    c = ax * bx + az * bz;
  }
  if (sine) *sine = s;
  if (cosine) *cosine = c;
}

float r3dHeadingXZ(const r3dV* v) {
  float x = v->x;
  float z = v->z;
  float l = std::sqrt(x * x + z * z);
  if (l >= 1e-6f) {
    x /= l;
    z /= l;
  }
  float rad;
  // Near an axis, arcsine or arccosine loses precision, so the branch uses whichever is steady
  // there. Results run from -60 to 300 degrees: (x, z) = (1, -1) gives -45, (0, -1) gives 270.
  if (x > 0.5f)
    rad = std::asin(z);
  else if (x < -0.5f)
    rad = 3.1415927f - std::asin(z);
  else
    rad = z >= 0.0f ? std::acos(x) : 6.2831855f - std::acos(x);
  return rad * kRadToDeg;
}

float r3dAngleAroundAxis(const r3dV* origin, const r3dV* axis, const r3dV* p1, const r3dV* p2) {
  r3dV d = sub(*p1, *origin);
  r3dV a = sub(*p2, *origin);
  if (allBelow(d, 1e-6f) || allBelow(a, 1e-6f)) return 0.0f;
  // Removes the part of d along axis, which must be unit length for this. The same part of a can
  // stay, because both dot products below are with vectors perpendicular to axis.
  d = sub(d, scale(*axis, dot(*axis, d)));
  if (allBelow(d, 1e-6f)) return 0.0f;
  d = normalized(d);
  return std::atan2(dot(a, cross(*axis, d)), dot(a, d));
}
