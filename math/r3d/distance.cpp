/*
 * Measures distances between points, lines, segments, planes and polygons in 2D and 3D.
 * Point-to-segment queries share three cores, one for a coordinate plane, one for 3D and one for
 * 2D, and the public functions wrap them as squared, rooted or limited results. Pairs of 3D
 * segments go through Segs, which holds the equations for the closest parameters and brings a
 * solution back onto the segments. Functions that take a limit leave their outputs untouched when
 * they return 0.
 */
#include "math/r3d/distance.h"

#include <cfloat>
#include <cmath>

#include "math/r3d/containment.h"
#include "math/r3d/detail.h"
#include "math/r3d/polygon.h"
#include "math/scalar/scalar.h"

using namespace r3d::detail;

namespace {

constexpr float kFar = 2000000.0f;

float clamp01(float t) { return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t; }

// Point to segment in the coordinate plane (u, v); the third coordinate w of
// the closest point is A's.
float planeSegDistSq(const r3dV& p, const r3dV& a, const r3dV& b, int u, int v, r3dV* closest) {
  auto c = [](const r3dV& q, int i) { return (&q.x)[i]; };
  float eu = c(b, u) - c(a, u), ev = c(b, v) - c(a, v);
  float len2 = eu * eu + ev * ev;
  float qu = c(a, u), qv = c(a, v);
  // A segment whose projection is shorter than 1e-3 is treated as the point A, which also avoids
  // dividing by zero.
  if (len2 >= 1e-6f) {
    float t = ((c(p, u) - qu) * eu + (c(p, v) - qv) * ev) / len2;
    if (t > 1.0f) {
      qu = c(b, u);
      qv = c(b, v);
    } else if (t >= 0.0f) {
      qu += eu * t;
      qv += ev * t;
    }
  }
  if (closest) {
    *closest = a;
    (&closest->x)[u] = qu;
    (&closest->x)[v] = qv;
  }
  float du = c(p, u) - qu, dv = c(p, v) - qv;
  return du * du + dv * dv;
}

// 3D core: squared distance, closest point and the unclamped parameter.
float segDistSq(const r3dV& p, const r3dV& a, const r3dV& b, r3dV* closest, float* rawT) {
  r3dV e = sub(b, a);
  float len2 = lengthSq(e);
  float t = 0.0f;
  r3dV q = a;
  // Segments shorter than 1e-6 collapse to A with t = 0. Otherwise t is left unclamped, so a
  // caller can see that the foot lies beyond an end; only the closest point is held on the
  // segment.
  if (len2 >= 1e-12f) {
    t = dot(sub(p, a), e) / len2;
    q = addScaled(a, e, clamp01(t));
  }
  *closest = q;
  *rawT = t;
  return lengthSq(sub(p, q));
}

float segDistSq2D(const r2dV& p, const r2dV& a, const r2dV& b, r2dV* closest, float* tOut) {
  r2dV e = sub(b, a);
  float len2 = dot(e, e);
  float t = 0.0f;
  if (len2 != 0.0f) t = clamp01(dot(sub(p, a), e) / len2);
  r2dV q = add(a, scale(e, t));
  if (closest) *closest = q;
  if (tOut) *tOut = t;
  r2dV d = sub(p, q);
  return dot(d, d);
}

}  // namespace

float r3dPlaneSignedDistancePoly(const r3dV* p, const r3dPOLY* poly, const r3dV* normal) {
  // Positive on the side the normal points to, and a true distance only for a normal of unit
  // length.
  return dot(sub(*p, poly->v[0]), *normal);
}

float r3dPlaneDistancePoly(const r3dV* p, const r3dPOLY* poly, const r3dV* normal) {
  return std::fabs(r3dPlaneSignedDistancePoly(p, poly, normal));
}

float r3dPolygonPlaneSignedDistance(const r3dV* p, const r3dPOLY* poly) {
  r3dV n;
  r3dPolygonNormal(poly, &n);
  return r3dPlaneSignedDistancePoly(p, poly, &n);
}

float r3dPolygonPlaneDistance(const r3dV* p, const r3dPOLY* poly) {
  return std::fabs(r3dPolygonPlaneSignedDistance(p, poly));
}

float r3dPointSegDistSqXZ(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest) {
  return planeSegDistSq(*p, *a, *b, 0, 2, closest);
}

float r3dPointSegDistSqYZ(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest) {
  return planeSegDistSq(*p, *a, *b, 1, 2, closest);
}

float r3dPointSegDistSqXY(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest) {
  return planeSegDistSq(*p, *a, *b, 0, 1, closest);
}

float r3dPointSegDistXZ(const r3dV* p, const r3dV* a, const r3dV* b) {
  return std::sqrt(planeSegDistSq(*p, *a, *b, 0, 2, nullptr));
}

float r3dPointSegDistXZClosest(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest) {
  return std::sqrt(planeSegDistSq(*p, *a, *b, 0, 2, closest));
}

float r3dPointSegDistSq2D(const r2dV* p, const r2dV* a, const r2dV* b, r2dV* closest, float* t) {
  return segDistSq2D(*p, *a, *b, closest, t);
}

float r3dPointSegDist2DFull(const r2dV* p, const r2dV* a, const r2dV* b, r2dV* closest, float* t) {
  return std::sqrt(segDistSq2D(*p, *a, *b, closest, t));
}

float r3dPointSegDist2DClosest(const r2dV* p, const r2dV* a, const r2dV* b, r2dV* closest) {
  return std::sqrt(segDistSq2D(*p, *a, *b, closest, nullptr));
}

float r3dPointSegDist2D(const r2dV* p, const r2dV* a, const r2dV* b) {
  return std::sqrt(segDistSq2D(*p, *a, *b, nullptr, nullptr));
}

int r3dPointSegDistWithin(const r3dV* p, const r3dV* a, const r3dV* b, float limit, float* distance, r3dV* closest,
                          float* t) {
  r3dV q;
  float rawT;
  float d = std::sqrt(segDistSq(*p, *a, *b, &q, &rawT));
  // Written as a negation so that a distance that is not a number is refused too; a distance equal
  // to the limit also fails.
  if (!(d < limit)) return 0;
  if (distance) *distance = d;
  if (closest) *closest = q;
  if (t) *t = clamp01(rawT);
  return 1;
}

int r3dPointSegDistSqWithin(const r3dV* b, float* distanceSq, r3dV* closest, float* t, const r3dV* p, const r3dV* a,
                            float limit) {
  r3dV q;
  float rawT;
  float d2 = segDistSq(*p, *a, *b, &q, &rawT);
  if (!(d2 < limit * limit)) return 0;
  if (distanceSq) *distanceSq = d2;
  if (closest) *closest = q;
  // Unlike r3dPointSegDistWithin this hands out the unclamped parameter: a foot half a length past
  // B gives t = 1.5 while closest is B.
  if (t) *t = rawT;
  return 1;
}

int r3dPointSegDistSqWithin2(const r3dV* p, const r3dV* a, const r3dV* b, float limit, float* distanceSq,
                             r3dV* closest) {
  return r3dPointSegDistSqWithin(b, distanceSq, closest, nullptr, p, a, limit);
}

float r3dPointSegDistance(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest, float* t) {
  r3dV q;
  float rawT;
  float d = std::sqrt(segDistSq(*p, *a, *b, &q, &rawT));
  if (closest) *closest = q;
  if (t) *t = clamp01(rawT);
  return d;
}

float r3dPointSegDistanceOnly(const r3dV* p, const r3dV* a, const r3dV* b) {
  return r3dPointSegDistance(p, a, b, nullptr, nullptr);
}

int r3dPointsWithin(const r3dV* p, const r3dV* q, float x, float* distanceSq) {
  if (!p || !q) return 0;
  r3dV d = sub(*q, *p);
  if (std::fabs(d.x) > x || std::fabs(d.y) > x || std::fabs(d.z) > x) return 0;
  float d2 = lengthSq(d);
  if (!(d2 < x * x)) return 0;
  if (distanceSq) *distanceSq = d2;
  return 1;
}

float r3dPointLineDistance(const r3dV* p, const r3dV* a, const r3dV* b) {
  r3dV e = sub(*b, *a);
  // The parallelogram's area over its base gives the height. A and B must differ, since the length
  // of AB is the divisor.
  return length(cross(sub(*p, *a), e)) / length(e);
}

float r3dPointLineDistanceFoot(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* foot) {
  r3dV e = sub(*b, *a);
  float len = length(e);
  if (len < 1e-6f) {
    if (foot) *foot = *a;
    return length(sub(*p, *a));
  }
  r3dV u = scale(e, 1.0f / len);
  if (foot) *foot = addScaled(*a, u, dot(sub(*p, *a), u));
  return length(cross(sub(*p, *a), e)) / len;
}

float r3dLineLineDistance(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1) {
  r3dV dp = sub(*p1, *p0);
  r3dV n = cross(dp, sub(*q1, *q0));
  float n2 = lengthSq(n);
  // n is perpendicular to both lines, so their offset projected on it is the distance: with P
  // along x and Q along y, 3 higher in z, that is 3. A very short n means near-parallel lines,
  // which use the distance of q0 from the line P.
  if (n2 >= 0.0001f) return std::fabs(dot(sub(*p0, *q0), n)) / std::sqrt(n2);
  return length(cross(sub(*q0, *p0), normalized(dp)));
}

float r3dSegSegDistSq2D(const r2dV* a, const r2dV* b, const r2dV* c, const r2dV* d) {
  r2dV e = sub(*b, *a);
  r2dV f = sub(*d, *c);
  float cr = cross(f, e);
  float e2 = dot(e, e);
  auto distSq = [](const r2dV& p, const r2dV& q) { return dot(sub(p, q), sub(p, q)); };
  // Parallel, or one segment is a point. Both ends of CD are projected onto AB, where 0 stands for
  // A and e2 for B.
  if (cr * cr <= 1e-12f) {
    if (e2 <= 1e-12f) return segDistSq2D(*a, *c, *d, nullptr, nullptr);
    float cA = dot(sub(*c, *a), e);
    float dA = dot(sub(*d, *a), e);
    if (cA <= dA) {
      if (dA < 0.0f) return distSq(*a, *d);
      if (e2 < cA) return distSq(*b, *c);
    } else {
      if (cA < 0.0f) return distSq(*a, *c);
      if (e2 < dA) return distSq(*b, *d);
    }
    // The spans overlap, so only the perpendicular part is left; fmax absorbs a slightly negative
    // rounding result. For A (0, 0), B (4, 0), C (2, 3) and D (6, 3), cA is 8, e2 is 16 and the
    // result is 13 - 64 / 16 = 9.
    return std::fmax(distSq(*c, *a) - cA * cA / e2, 0.0f);
  }
  // A + e s = C + f u
  r2dV w = sub(*c, *a);
  float den = cross(e, f);
  float s = cross(w, f) / den;
  float u = cross(w, e) / den;
  if (s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f) return 0.0f;
  // Segments that do not cross are nearest at an end of one of them, so four end-to-segment
  // distances suffice.
  float best = segDistSq2D(*a, *c, *d, nullptr, nullptr);
  best = std::fmin(best, segDistSq2D(*b, *c, *d, nullptr, nullptr));
  best = std::fmin(best, segDistSq2D(*c, *a, *b, nullptr, nullptr));
  return std::fmin(best, segDistSq2D(*d, *a, *b, nullptr, nullptr));
}

float r3dSegPoly2DDistSq(const r2dV* a, const r2dV* b, const r2dPOLY* poly) {
  // Testing A alone is enough: if only B is inside, AB crosses an edge and the loop finds 0. The
  // outline has to be convex, and an empty one gives FLT_MAX.
  if (r3dIsPointInConvexPolygon2D(poly, a, 1e-6f)) return 0.0f;
  int n = countOf(*poly);
  float best = FLT_MAX;
  for (int i = 0; i < n; ++i) best = std::fmin(best, r3dSegSegDistSq2D(a, b, &poly->v[i], &poly->v[(i + 1) % n]));
  return best;
}

// Distance to the outline, so a point inside gets its distance to the nearest edge and not 0.
float r3dPointPoly2DOutlineDistance(const r2dV* p, const r2dPOLY* poly) {
  int n = countOf(*poly);
  float best = FLT_MAX;
  for (int i = 0; i < n; ++i)
    best = std::fmin(best, segDistSq2D(*p, poly->v[i], poly->v[(i + n - 1) % n], nullptr, nullptr));
  return std::sqrt(best);
}

namespace {

struct SegPair {
  float s, t;
};

// The squared distance between points on P and Q is quadratic in s and t. Its minimum solves pp s
// + b t = -m and b s + qq t = -k, and the fields hold the coefficients of these equations.
struct Segs {
  r3dV p0, q0, dP, dQ;
  float pp, qq, b, m, k;  // 2|dP|^2, 2|dQ|^2, -2 dP.dQ, 2 w.dP, -2 w.dQ

  Segs(const r3dV& P0, const r3dV& P1, const r3dV& Q0, const r3dV& Q1)
      : p0(P0), q0(Q0), dP(sub(P1, P0)), dQ(sub(Q1, Q0)) {
    r3dV w = sub(P0, Q0);
    pp = 2.0f * lengthSq(dP);
    qq = 2.0f * lengthSq(dQ);
    b = -2.0f * dot(dP, dQ);
    m = 2.0f * dot(w, dP);
    k = -2.0f * dot(w, dQ);
  }
  r3dV onP(float s) const { return addScaled(p0, dP, s); }
  r3dV onQ(float t) const { return addScaled(q0, dQ, t); }
  float distSq(const SegPair& x) const { return lengthSq(sub(onP(x.s), onQ(x.t))); }

  // Brings a free minimum back onto the segments, one parameter fixed at a time.
  SegPair clampPair(SegPair x) const {
    // Holding s at 0 or 1 turns the second equation into one for t, such as t = -(k + b) / qq at s
    // = 1, and likewise for t. If both are out of range, the two candidates are compared. pp and
    // qq must not be 0, so callers deal with short segments first.
    bool sFixed = false, tFixed = false;
    SegPair a = x, c = x;
    if (x.s < 0.0f) {
      a = {0.0f, clamp01(-k / qq)};
      sFixed = true;
    } else if (x.s > 1.0f) {
      a = {1.0f, clamp01(-(k + b) / qq)};
      sFixed = true;
    }
    if (x.t < 0.0f) {
      c = {clamp01(-m / pp), 0.0f};
      tFixed = true;
    } else if (x.t > 1.0f) {
      c = {clamp01(-(m + b) / pp), 1.0f};
      tFixed = true;
    }
    if (sFixed && tFixed) return distSq(a) < distSq(c) ? a : c;
    if (sFixed) return a;
    if (tFixed) return c;
    return x;
  }

  // The pair for parallel segments, optionally kept on them.
  SegPair parallelPair(bool clamp) const {
    // For parallel segments the first equation gives a whole line of minima, t = q s - m / b. One
    // point on it is chosen: where it meets t = 1 - s when both run the same way, otherwise t = s.
    // For P from x = 0 to 2 and Q from 1 to 3, q is 1, m / b is 0.5, s is 0.75 and t is 0.25, both
    // at x = 1.5.
    float q = -pp / b;
    if (q > 0.0f) {
      float s = (1.0f + m / b) / (q + 1.0f);
      if (!clamp) return {s, 1.0f - s};
      if (s < 0.0f) return {0.0f, 1.0f};
      s = std::fmin(s, 1.0f);
      return {s, 1.0f - s};
    }
    float s = (-m / b) / (1.0f - q);
    if (!clamp) return {s, s};
    if (s < 0.0f) return {0.0f, 0.0f};
    if (s > 1.0f) return {1.0f, 1.0f};
    return {s, s};
  }
};

}  // namespace

int r3dSegSegClosest(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, float limit, float* distance,
                     r3dV* onP, r3dV* onQ) {
  Segs g(*p0, *p1, *q0, *q1);
  // pp and qq are doubled squared lengths, so 2e-12 means a segment shorter than 1e-6, which is
  // handled as a point.
  if (g.pp < 2e-12f || g.qq < 2e-12f) {
    bool pointP = g.pp < 2e-12f;
    r3dV point = pointP ? *p0 : *q0;
    r3dV other;
    float d;
    if (pointP ? !r3dPointSegDistWithin(p0, q0, q1, limit, &d, &other, nullptr)
               : !r3dPointSegDistWithin(q0, p0, p1, limit, &d, &other, nullptr))
      return 0;
    if (distance) *distance = d;
    if (onP) *onP = pointP ? point : other;
    if (onQ) *onQ = pointP ? other : point;
    return 1;
  }
  SegPair x;
  x = math::solve2x2(g.pp, g.b, g.b, g.qq, -g.m, -g.k, &x.s, &x.t) ? g.clampPair(x) : g.parallelPair(true);
  r3dV a = g.onP(x.s), c = g.onQ(x.t);
  float d = length(sub(a, c));
  if (!(d < limit)) return 0;
  if (distance) *distance = d;
  if (onP) *onP = a;
  if (onQ) *onQ = c;
  return 1;
}

int r3dSegSegClosestSq(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, float limit,
                       float* distanceSq, r3dV* onP, r3dV* onQ) {
  Segs g(*p0, *p1, *q0, *q1);
  if (g.pp < 2e-12f || g.qq < 2e-12f) {
    bool pointP = g.pp < 2e-12f;
    r3dV point = pointP ? *p0 : *q0;
    r3dV other;
    float d2;
    if (pointP ? !r3dPointSegDistSqWithin(q1, &d2, &other, nullptr, p0, q0, limit)
               : !r3dPointSegDistSqWithin(p1, &d2, &other, nullptr, q0, p0, limit))
      return 0;
    if (distanceSq) *distanceSq = d2;
    if (onP) *onP = pointP ? point : other;
    if (onQ) *onQ = pointP ? other : point;
    return 1;
  }
  SegPair x;
  // With no solution t is set to 0 and s follows from the first equation; clampPair then works t
  // out again if s falls outside the segment.
  if (!math::solve2x2Tolerant(g.pp, g.b, g.b, g.qq, -g.m, -g.k, &x.s, &x.t)) x = {-g.m / g.pp, 0.0f};
  x = g.clampPair(x);
  r3dV a = g.onP(x.s), c = g.onQ(x.t);
  float d2 = lengthSq(sub(a, c));
  if (!(d2 < limit * limit)) return 0;
  if (distanceSq) *distanceSq = d2;
  if (onP) *onP = a;
  if (onQ) *onQ = c;
  return 1;
}

int r3dSegSegWithin(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, float limit, r3dV* point) {
  Segs g(*p0, *p1, *q0, *q1);
  if (g.pp < 2e-12f || g.qq < 2e-12f) {
    bool pointP = g.pp < 2e-12f;
    r3dV other;
    float t;
    float d = pointP ? r3dPointSegDistance(p0, q0, q1, &other, &t) : r3dPointSegDistance(q0, p0, p1, &other, &t);
    if (t < 0.0f || t > 1.0f || d > limit) return 0;
    if (point) *point = other;
    return 1;
  }
  SegPair x;
  if (!math::solve2x2(g.pp, g.b, g.b, g.qq, -g.m, -g.k, &x.s, &x.t)) x = g.parallelPair(false);
  // The minimum is not brought back onto the segments: if it falls outside either one the answer
  // is 0, even when two ends are within the limit.
  if (x.s < 0.0f || x.s > 1.0f || x.t < 0.0f || x.t > 1.0f) return 0;
  r3dV a = g.onP(x.s);
  if (length(sub(a, g.onQ(x.t))) > limit) return 0;
  if (point) *point = a;
  return 1;
}

int r3dSegmentsTouch(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, r3dV* point) {
  return r3dSegSegWithin(p0, p1, q0, q1, 1e-6f, point);
}

float r3dPolyPolyDistance(const r3dPOLY* a, const r3dPOLY* b) {
  float best = kFar;
  const r3dPOLY* order[2][2] = {{a, b}, {b, a}};
  for (auto& o : order) {
    int n = countOf(*o[0]), m = countOf(*o[1]);
    // j and k take every pair, so the segments include diagonals as well as edges.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j)
        for (int k = 0; k < m; ++k) {
          float d;
          if (r3dPointSegDistWithin(&o[0]->v[i], &o[1]->v[j], &o[1]->v[k], kFar, &d, nullptr, nullptr))
            best = std::fmin(best, d);
        }
  }
  return best;
}

float r3dPoly2DPolyDistance(const r2dPOLY* a, const r2dPOLY* b) {
  float best = kFar;
  const r2dPOLY* order[2][2] = {{a, b}, {b, a}};
  for (auto& o : order) {
    int n = countOf(*o[0]), m = countOf(*o[1]);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j)
        for (int k = 0; k < m; ++k)
          best = std::fmin(best, r3dPointSegDist2D(&o[0]->v[i], &o[1]->v[j], &o[1]->v[k]));
  }
  return best;
}

// A unit vector across AB in x and z: from (0, 0, 0) to (1, 0, 0) it is (0, 0, -1). It stays zero
// when A and B share x and z.
void r3dSegmentSideNormalXZ(const r3dV* a, const r3dV* b, r3dV* out) {
  *out = normalized({b->z - a->z, 0.0f, a->x - b->x});
}
