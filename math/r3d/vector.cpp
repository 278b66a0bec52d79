/*
 * Supplies small vector operations in 2D and 3D, mostly thin wrappers over the inline helpers of
 * r3d::detail, along with solvers that express a point in two given directions. The solvers all
 * end in cramer and differ in the pair of coordinates they hand it. Several routines work in place
 * and return their argument so that calls can be chained. Degenerate input is handled differently
 * from one routine to the next, so the threshold of each matters to its callers.
 */
#include "math/r3d/vector.h"

#include <cmath>

#include "math/r3d/angle.h"
#include "math/r3d/detail.h"
#include "math/scalar/scalar.h"

using namespace r3d::detail;

r3dV* r3dVectorSet(r3dV* v, float x, float y, float z) {
  *v = {x, y, z};
  return v;
}

r3dV* r3dVectorZero(r3dV* v) { return r3dVectorSet(v, 0.0f, 0.0f, 0.0f); }

void r3dVectorFromXZ(const r2dV* p, r3dV* out) { *out = {p->x, 0.0f, p->y}; }
void r3dVector2DCopy(const r2dV* src, r2dV* dst) { *dst = *src; }

float r3dVectorDot(const r3dV* a, const r3dV* b) { return dot(*a, *b); }
float r3dVector2DDot(const r2dV* a, const r2dV* b) { return dot(*a, *b); }
float r3dVector2DLength(const r2dV* v) { return length(*v); }
float r3dVector2DLengthSq(const r2dV* v) { return dot(*v, *v); }
float r3dVectorLengthSqXZ(const r3dV* v) { return v->x * v->x + v->z * v->z; }
float r3dVectorLengthSqYZ(const r3dV* v) { return v->y * v->y + v->z * v->z; }

float r3dDistance2D(const r2dV* a, const r2dV* b) { return length(sub(*a, *b)); }

float r3dDistanceSq2D(const r2dV* a, const r2dV* b) {
  r2dV d = sub(*a, *b);
  return dot(d, d);
}

float r3dDistanceSq(const r3dV* a, const r3dV* b) { return lengthSq(sub(*a, *b)); }

float r3dDistanceSqYZ(const r3dV* a, const r3dV* b) {
  float dy = a->y - b->y;
  float dz = a->z - b->z;
  return dy * dy + dz * dz;
}

// Signed, and measured in units of the direction's length, so it is a true distance only for a
// unit direction.
float r3dDistanceAlong(const r3dV* origin, const r3dV* direction, const r3dV* p) {
  return dot(sub(*p, *origin), *direction);
}

void r3dVector2DAdd(const r2dV* a, const r2dV* b, r2dV* out) { *out = add(*a, *b); }
void r3dVector2DAddScaled(const r2dV* a, const r2dV* b, float s, r2dV* out) { *out = add(*a, scale(*b, s)); }
void r3dVector2DScale(const r2dV* v, float s, r2dV* out) { *out = scale(*v, s); }

r2dV* r3dVector2DAddTo(r2dV* a, const r2dV* b) {
  *a = add(*a, *b);
  return a;
}

r2dV* r3dVector2DSubFrom(r2dV* a, const r2dV* b) {
  *a = sub(*a, *b);
  return a;
}

r2dV* r3dVector2DScaleBy(r2dV* a, float s) {
  *a = scale(*a, s);
  return a;
}

// Leaves only an exact zero vector alone, whereas r3dVector2DNormalizeChecked refuses lengths
// below 1e-6 and reports it.
r2dV* r3dVector2DNormalize(r2dV* v) {
  float l = length(*v);
  if (l != 0.0f) *v = scale(*v, 1.0f / l);
  return v;
}

int r3dVector2DNormalizeChecked(r2dV* v) {
  float l = length(*v);
  if (l < 1e-6f) return 0;
  *v = scale(*v, 1.0f / l);
  return 1;
}

void r3dVector2DTransform(const r2dV* v, r2dV* out, const float m[9]) {
  // Uses the 2 by 2 rotation part of a row-vector matrix, so a translation in m has no effect. The
  // temporary lets out be v.
  r2dV r = {v->x * m[0] + v->y * m[3], v->x * m[1] + v->y * m[4]};
  *out = r;
}

// The comparison is strict: a tolerance of 0 makes even identical vectors unequal, as does a NaN.
int r3dVectorEqual(const r3dV* a, const r3dV* b, float t) {
  return std::fabs(a->x - b->x) < t && std::fabs(a->y - b->y) < t && std::fabs(a->z - b->z) < t;
}

int r3dVector2DEqual(const r2dV* a, const r2dV* b, float t) {
  return std::fabs(a->x - b->x) < t && std::fabs(a->y - b->y) < t;
}

void r3dSwapFloats(float* a, float* b) {
  float t = *a;
  *a = *b;
  *b = t;
}

void r3dOrderAscending(float* a, float* b) {
  if (*b < *a) r3dSwapFloats(a, b);
}

// An interval shorter than m grows by m on both sides, so 2 to 3 with m = 4 becomes -2 to 7.
void r3dIntervalWiden(float* lo, float* hi, float m) {
  r3dOrderAscending(lo, hi);
  if (m > *hi - *lo) {
    *lo -= m;
    *hi += m;
  }
}

// The axis must have unit length here and in r3dVectorReject, as neither divides by its square.
void r3dVectorProject(const r3dV* v, const r3dV* axis, r3dV* out) { *out = scale(*axis, dot(*v, *axis)); }
void r3dVectorReject(const r3dV* v, const r3dV* axis, r3dV* out) { *out = sub(*v, scale(*axis, dot(*v, *axis))); }

float r3dArcSin(float x) { return std::asin(x); }

namespace {

// s a + t b = p in one coordinate plane, (au, av) and so on.
void cramer(float au, float av, float bu, float bv, float pu, float pv, float* s, float* t) {
  // For a = (2, 0), b = (0, 4) and p = (2, 2), det is 8, s is 1 and t is 0.5. Parallel a and b
  // make det 0, so callers must pass independent directions.
  float det = au * bv - av * bu;
  *s = (pu * bv - pv * bu) / det;
  *t = (au * pv - av * pu) / det;
}

}  // namespace

void r3dSolve2D(const r2dV* a, const r2dV* b, const r2dV* p, float* s, float* t) {
  cramer(a->x, a->y, b->x, b->y, p->x, p->y, s, t);
}

void r3dSolve2DXZ(const r3dV* a, const r3dV* b, const r3dV* p, float* s, float* t) {
  cramer(a->x, a->z, b->x, b->z, p->x, p->z, s, t);
}

// The three values are the sizes of the cross product's components. Solving in the plane with the
// largest keeps the determinant furthest from 0, for instance when a and b stand in a vertical
// plane.
void r3dSolve3DPlanar(const r3dV* a, const r3dV* b, const r3dV* p, float* s, float* t) {
  float xz = std::fabs(a->x * b->z - a->z * b->x);
  float xy = std::fabs(a->x * b->y - a->y * b->x);
  float yz = std::fabs(a->y * b->z - a->z * b->y);
  if (xz > xy && xz > yz)
    cramer(a->x, a->z, b->x, b->z, p->x, p->z, s, t);
  else if (xy > yz)
    cramer(a->x, a->y, b->x, b->y, p->x, p->y, s, t);
  else
    cramer(a->y, a->z, b->y, b->z, p->y, p->z, s, t);
}

// V0 maps to (0, 0), V1 to (1, 0) and V3 to (0, 1); V2 is not read.
void r3dParallelogramCoords(const r2dPOLY* quad, const r2dV* p, float* s, float* t) {
  r2dV e1 = sub(quad->v[1], quad->v[0]);
  r2dV e3 = sub(quad->v[3], quad->v[0]);
  r2dV d = sub(*p, quad->v[0]);
  r3dSolve2D(&e1, &e3, &d, s, t);
}

void r3dAnyPerpendicular(const r3dV* v, r3dV* out) {
  float l = length(*v);
  if (l < 1e-6f) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  r3dV n = scale(*v, 1.0f / l);
  *out = std::fabs(n.x) < 0.8f ? r3dV{0.0f, -n.z, n.y} : r3dV{-n.y, n.x, 0.0f};
}

// A unit vector a quarter turn counter-clockwise: (2, 0) gives (0, 1).
void r3dPerpendicular2D(const r2dV* v, r2dV* out) {
  float l = length(*v);
  if (l < 1e-6f) {
    *out = {0.0f, 0.0f};
    return;
  }
  *out = {-v->y / l, v->x / l};
}

void r3dRotateTowards(const r3dV* a, const r3dV* b, float angle, r3dV* out) {
  using math::kDegToRad;
  r3dV an = normalized(*a);
  r3dV bn = normalized(*b);
  float w = dot(an, bn);
  // Opposite or parallel vectors span no plane to turn in, and C below would be close to 0, so a
  // is returned unchanged.
  if (std::fabs(w + 1.0f) < 1e-6f || 1.0f - w * w < 1e-8f) {
    *out = *a;
    return;
  }
  // The result must have cosine c with a and cosine A with b, and the weights below solve those
  // two conditions. For a = (1, 0, 0), b = (0, 1, 0) and 30 degrees, w is 0 and A is 0.5, giving
  // (0.866, 0.5, 0).
  float A = std::cos((r3dVectorAngleDeg(&an, &bn) - angle) * kDegToRad);
  float C = 1.0f - w * w;
  float c = std::cos(angle * kDegToRad);
  r3dV r = scale(add(scale(bn, A - c * w), scale(an, c - A * w)), 1.0f / C);
  *out = scale(r, length(*a));
}
