/*
 * Intersects rays, lines and segments with planes, polygons, circles and each other, in 3D and in
 * 2D or the XZ plane. Most plane queries are thin wrappers that pick a facing rule and whether
 * hits behind the origin count, then share one ray-plane core; polygon hits add a containment test
 * on the resulting point. The 2D queries solve for line parameters with cross products and differ
 * mainly in which parameters they bound and with what slack. Parameters are in units of the
 * direction passed in, so they are distances only when it has unit length.
 */
#include "math/r3d/intersect.h"

#include <cmath>

#include "math/types/matrix33.h"
#include "math/types/matrix44.h"
#include "math/r3d/containment.h"
#include "math/r3d/detail.h"
#include "math/r3d/distance.h"
#include "math/r3d/polygon.h"

using namespace r3d::detail;

namespace {

// Bounds a dot or 2D cross product rather than an angle, so for directions that are not unit the
// cutoff also depends on their length.
constexpr float kParallel = 1e-6f;

// Front accepts only directions that run against the normal, Sided does the same unless the caller
// asks for two sides, and Either accepts both.
enum class Side { Front, Sided, Either };

// The ray-plane core: t along dir where origin + dir t meets the plane.
bool planeHit(const r3dV& origin, const r3dV& dir, const r3dV& p, const r3dV& n, Side side, bool twoSided,
              bool forward, float* t) {
  // Negative k means dir runs against the normal. From (0, 5, 0) along (0, -1, 0) to the plane y =
  // 0 with normal (0, 1, 0): k = -1, s = 5 / -1 = -5, so t = 5.
  float k = dot(dir, n);
  if (side == Side::Front && k > -kParallel) return false;
  if (side != Side::Front && std::fabs(k) < kParallel) return false;
  if (side == Side::Sided && k > -kParallel && !twoSided) return false;
  float s = dot(sub(origin, p), n) / k;
  float tt = -s;
  if (forward && tt < 0.0f) return false;
  *t = tt;
  return true;
}

// Returns 1 so that callers can pass the result straight on; either output may be null.
int writeHit(const r3dV& origin, const r3dV& dir, float t, r3dV* point, float* outT) {
  if (point) *point = addScaled(origin, dir, t);
  if (outT) *outT = t;
  return 1;
}

int plane(const r3dV* origin, const r3dV* dir, const r3dV* p, const r3dV* n, Side side, bool twoSided,
          bool forward, r3dV* point, float* outT) {
  float t;
  if (!planeHit(*origin, *dir, *p, *n, side, twoSided, forward, &t)) return 0;
  return writeHit(*origin, *dir, t, point, outT);
}

}  // namespace

int r3dRayPlaneFrontPoly(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point, const r3dV* normal) {
  return plane(origin, dir, &poly->v[0], normal, Side::Front, false, true, point, nullptr);
}

int r3dRayPlaneFrontPolyT(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point,
                          const r3dV* normal, float* t) {
  return plane(origin, dir, &poly->v[0], normal, Side::Front, false, true, point, t);
}

int r3dRayPlaneSided(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, int twoSided, r3dV* point,
                     const r3dV* normal, float* t) {
  return plane(origin, dir, &poly->v[0], normal, Side::Sided, twoSided != 0, true, point, t);
}

int r3dRayPlaneFront(const r3dV* origin, const r3dV* dir, const r3dV* planePoint, const r3dV* normal, r3dV* point,
                     float* t) {
  return plane(origin, dir, planePoint, normal, Side::Front, false, true, point, t);
}

int r3dLinePlanePoly(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point, const r3dV* normal) {
  return plane(origin, dir, &poly->v[0], normal, Side::Either, false, false, point, nullptr);
}

int r3dLinePlanePolyT(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point, const r3dV* normal,
                      float* t) {
  return plane(origin, dir, &poly->v[0], normal, Side::Either, false, false, point, t);
}

int r3dLinePlane(const r3dV* origin, const r3dV* dir, const r3dV* planePoint, const r3dV* normal, r3dV* point,
                 float* t) {
  return plane(origin, dir, planePoint, normal, Side::Either, false, false, point, t);
}

int r3dLinePlaneSimple(const r3dV* origin, const r3dV* dir, const r3dV* planePoint, const r3dV* normal, r3dV* point) {
  return plane(origin, dir, planePoint, normal, Side::Either, false, false, point, nullptr);
}

int r3dRayPlaneForward(const r3dV* origin, const r3dV* dir, const r3dV* planePoint, const r3dV* normal, r3dV* point,
                       float* t) {
  return plane(origin, dir, planePoint, normal, Side::Either, false, true, point, t);
}

// Only y is free, so the plane equation is solved by one division by normal->y; planes that are
// close to vertical are refused because that divisor nears 0.
int r3dVerticalLinePlane(const r3dV* origin, const r3dV* planePoint, const r3dV* normal, r3dV* point) {
  if (std::fabs(normal->y) < 0.0001f) return 0;
  if (point) *point = {origin->x, origin->y + dot(sub(*planePoint, *origin), *normal) / normal->y, origin->z};
  return 1;
}

int r3dRayPolygonPlaneFront(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point) {
  r3dV n;
  r3dPolygonNormal(poly, &n);
  return plane(origin, dir, &poly->v[0], &n, Side::Front, false, true, point, nullptr);
}

int r3dLinePolygonPlane(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point) {
  r3dV n;
  r3dPolygonNormal(poly, &n);
  return plane(origin, dir, &poly->v[0], &n, Side::Either, false, false, point, nullptr);
}

int r3dRayPolygonHit(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, const r3dV* normal, int twoSided,
                     float maxT, r3dV* point, float* t) {
  if (!origin || !dir || !poly || !normal) return 0;
  float tt;
  if (!planeHit(*origin, *dir, poly->v[0], *normal, Side::Sided, twoSided != 0, true, &tt)) return 0;
  // The limit is compared with t, so it counts in lengths of dir. It is checked before the
  // containment test, which then runs only for reachable hits.
  if (tt > maxT) return 0;
  r3dV hit = addScaled(*origin, *dir, tt);
  if (!r3dIsPointInPolyByNormal(poly, &hit, normal, 1e-6f)) return 0;
  if (point) *point = hit;
  if (t) *t = tt;
  return 1;
}

int r3dRayPolygonHitDefault(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, const r3dV* normal,
                            r3dV* point, float* t) {
  return r3dRayPolygonHit(origin, dir, poly, normal, 0, 2000000.0f, point, t);
}

int r3dSegmentPolygonHit(const r3dV* a, const r3dV* b, const r3dPOLY* poly, const r3dV* normal, r3dV* point) {
  return r3dSegmentRingHit(a, b, countOf(*poly), poly->v, normal, point);
}

int r3dSegmentRingHit(const r3dV* a, const r3dV* b, int count, const r3dV* points, const r3dV* normal, r3dV* point) {
  if (count <= 0) return 0;
  r3dV ab = sub(*b, *a);
  float len = length(ab);
  // A segment this short has no usable direction, so it is treated as the point A, which must lie
  // within 0.0001 of the plane and inside the ring.
  if (len < 1e-6f) {
    // The plane of the first three points, as r3dPolygonNormal takes it.
    if (count < 3) return 0;
    r3dV n;
    r3dTriangleNormal(&points[0], &points[1], &points[2], &n);
    if (std::fabs(dot(sub(*a, points[0]), n)) >= 0.0001f) return 0;
    if (!r3dIsPointInRingByNormal(count, points, a, normal, 1e-6f)) return 0;
    if (point) *point = *a;
    return 1;
  }
  // With u of unit length, d is a distance from A and can be compared with len. For A = (0, 2, 0),
  // B = (0, -2, 0) and the plane y = 0 with an upward normal, len = 4, k = -1 and d = 2. Either
  // side of the plane may be hit.
  r3dV u = scale(ab, 1.0f / len);
  float k = dot(*normal, u);
  if (std::fabs(k) < kParallel) return 0;
  float d = -dot(sub(*a, points[0]), *normal) / k;
  if (d < 0.0f || d > len) return 0;
  r3dV hit = addScaled(*a, u, d);
  if (!r3dIsPointInRingByNormal(count, points, &hit, normal, 1e-6f)) return 0;
  if (point) *point = hit;
  return 1;
}

int r3dPlanePlaneLine(const r3dV* point1, const r3dV* normal1, const r3dV* point2, const r3dV* normal2,
                      r3dV* point, r3dV* direction) {
  r3dV d = cross(*normal1, *normal2);
  float len = length(d);
  // The cross product shrinks to zero as the planes become parallel, and then they share no single
  // line.
  if (len < 0.0001f) return 0;
  d = scale(d, 1.0f / len);
  // X . n1 = p1 . n1, X . n2 = p2 . n2, X . d = 0: X times the matrix whose
  // columns are n1, n2 and d is (p1 . n1, p2 . n2, 0).
  const r3dV cols[3] = {*normal1, *normal2, d};
  float m[4][4] = {};
  for (int c = 0; c < 3; ++c) {
    m[0][c] = cols[c].x;
    m[1][c] = cols[c].y;
    m[2][c] = cols[c].z;
  }
  m[3][3] = 1.0f;
  float inv[4][4];
  if (!math::Matrix44::tryInverse(m, inv)) return 0;
  // The third right-hand value is 0, so row 2 of the inverse drops out; it also makes the result
  // the point of the line nearest the world origin. Planes x = 2 and y = 3 give d1 = 2, d2 = 3 and
  // the point (2, 3, 0).
  float d1 = dot(*point1, *normal1);
  float d2 = dot(*point2, *normal2);
  *point = {d1 * inv[0][0] + d2 * inv[1][0], d1 * inv[0][1] + d2 * inv[1][1], d1 * inv[0][2] + d2 * inv[1][2]};
  *direction = d;
  return 1;
}

namespace {

// Parameter m along CD where it meets line AB; false for parallel lines.
bool lineParam(const r2dV& a, const r2dV& b, const r2dV& c, const r2dV& d, float* m) {
  // Crossing with AB removes the unknown along AB and leaves m. For A (0, 0), B (4, 0), C (1, -1),
  // D (1, 3): den = -16, the numerator is -4, m = 0.25 and the meeting point is (1, 0).
  r2dV ab = sub(b, a);
  float den = cross(sub(d, c), ab);
  if (std::fabs(den) < kParallel) return false;
  *m = cross(ab, sub(c, a)) / den;
  return true;
}

r2dV xz(const r3dV& v) { return {v.x, v.z}; }

}  // namespace

int r3dLineIntersect2D(const r2dV* a, const r2dV* b, const r2dV* c, const r2dV* d, r2dV* point) {
  float m;
  if (!lineParam(*a, *b, *c, *d, &m)) return 0;
  *point = add(*c, scale(sub(*d, *c), m));
  return 1;
}

int r3dLineIntersectXZ(const r3dV* a, const r3dV* b, const r3dV* c, const r3dV* d, r3dV* point) {
  r2dV p;
  r2dV a2 = xz(*a), b2 = xz(*b), c2 = xz(*c), d2 = xz(*d);
  if (!r3dLineIntersect2D(&a2, &b2, &c2, &d2, &p)) return 0;
  // The 2D y holds the world z; the height is set to 0, not interpolated.
  if (point) *point = {p.x, 0.0f, p.y};
  return 1;
}

int r3dSegmentsIntersect2D(const r2dV* a, const r2dV* b, const r2dV* c, const r2dV* d, r2dV* point) {
  float m;
  if (!lineParam(*a, *b, *c, *d, &m)) return 0;
  if (m < -1e-6f || m > 1.000001f) return 0;
  r2dV local;
  // The point is stored before the AB test below, so a caller's point can change even when the
  // result is 0.
  r2dV& p = point ? *point : local;
  p = add(*c, scale(sub(*d, *c), m));
  // The point already lies on line AB, so a bounding box test is enough to place it on the
  // segment; the slack keeps horizontal and vertical segments, whose box has no width, from
  // failing on rounding.
  constexpr float kSlack = 0.0001f;
  if (p.x < std::fmin(a->x, b->x) - kSlack || p.x > std::fmax(a->x, b->x) + kSlack ||
      p.y < std::fmin(a->y, b->y) - kSlack || p.y > std::fmax(a->y, b->y) + kSlack)
    return 0;
  return 1;
}

int r3dSegmentsIntersectXZ(const r3dV* a, const r3dV* b, const r3dV* c, const r3dV* d, r3dV* point) {
  r2dV p;
  r2dV a2 = xz(*a), b2 = xz(*b), c2 = xz(*c), d2 = xz(*d);
  int hit = r3dSegmentsIntersect2D(&a2, &b2, &c2, &d2, &p);
  if (hit && point) *point = {p.x, 0.0f, p.y};
  return hit;
}

namespace {

// origin + dir t = a + (b - a) m in 2D; false for parallel directions.
bool raySegment(const r2dV& origin, const r2dV& dir, const r2dV& a, const r2dV& b, float* t, float* m) {
  // Crossing the equation with e leaves t, crossing it with dir leaves m. From (0, 0) along (1, 0)
  // to A (3, -1), B (3, 3): den = 4, t = 12 / 4 = 3 and m = 1 / 4.
  r2dV e = sub(b, a);
  float den = cross(dir, e);
  if (std::fabs(den) < kParallel) return false;
  r2dV w = sub(a, origin);
  *t = cross(w, e) / den;
  *m = cross(w, dir) / den;
  return true;
}

// The slack lets a ray through a shared endpoint hit despite rounding.
bool inSegmentRange(float m) { return m >= -1e-6f && m <= 1.000001f; }

}  // namespace

int r3dRaySegmentXZ(const r3dV* origin, const r3dV* dir, const r3dV* a, const r3dV* b, float* t) {
  float tt, m;
  if (!raySegment(xz(*origin), xz(*dir), xz(*a), xz(*b), &tt, &m)) return 0;
  // Hits up to 0.001 behind the origin still count here, whereas r3dRaySegment2D requires t of at
  // least 1e-6 and so rejects a segment touching the origin.
  if (!inSegmentRange(m) || tt < -0.001f) return 0;
  *t = tt;
  return 1;
}

int r3dRaySegment2D(const r2dV* origin, const r2dV* dir, const r2dV* a, const r2dV* b, r2dV* point) {
  float t, m;
  if (!raySegment(*origin, *dir, *a, *b, &t, &m)) return 0;
  if (!inSegmentRange(m) || t < 1e-6f) return 0;
  *point = add(*origin, scale(*dir, t));
  return 1;
}

int r3dRayLine2D(const r2dV* origin, const r2dV* dir, const r2dV* p, const r2dV* l, r2dV* point) {
  // l is a direction, so p + l supplies the second point; m goes unchecked because the line has no
  // ends.
  r2dV q = add(*p, *l);
  float t, m;
  if (!raySegment(*origin, *dir, *p, q, &t, &m)) return 0;
  if (t < 1e-6f) return 0;
  *point = add(*origin, scale(*dir, t));
  return 1;
}

int r3dRayRay2D(const r2dV* o1, const r2dV* d1, float max1, const r2dV* o2, const r2dV* d2, float max2,
                r2dV* point) {
  float den = cross(*d2, *d1);
  if (std::fabs(den) < kParallel) return 0;
  r2dV w = sub(*o2, *o1);
  float t1 = cross(*d2, w) / den;
  float t2 = cross(*d1, w) / den;
  if (t2 < 1e-6f || t2 > max2) return 0;
  if (t1 < 1e-6f || t1 > max1) return 0;
  r2dV p = add(*o1, scale(*d1, t1));
  // With a unit d2 this equals t2; otherwise it is t2 times the squared length of d2, and both
  // values must fit the range.
  float along = dot(*d2, sub(p, *o2));
  if (along < 1e-6f || along > max2) return 0;
  *point = p;
  return 1;
}

int r3dRayCircleXZ(const r3dV* origin, const r3dV* dir, const r3dV* centre, float r, float* t) {
  r2dV d = xz(*dir);
  r2dV a = sub(xz(*origin), xz(*centre));
  float dd = dot(d, d);
  float c = cross(d, a);
  float disc = dd * r * r - c * c;
  if (disc < 0.0f || dd < 1e-6f) return 0;
  // Only the nearer root is taken, so an origin well inside the circle gives a negative t and no
  // hit. From x = -5 along (2, 0) to a unit circle at 0: dd = 4, disc = 4, t = (10 - 2) / 4 = 2.
  float tt = (-dot(d, a) - std::sqrt(disc)) / dd;
  if (tt < -1e-6f) return 0;
  *t = tt;
  return 1;
}

int r3dRayCircleXZPoint(const r3dV* origin, const r3dV* dir, const r3dV* centre, float r, r3dV* point) {
  float t;
  // t was solved in XZ but applies to the full direction, so the point's height follows the ray.
  if (!r3dRayCircleXZ(origin, dir, centre, r, &t)) return 0;
  *point = addScaled(*origin, *dir, t);
  return 1;
}

int r3dSegmentCircle2D(const r2dV* a, const r2dV* b, const r2dV* centre, float r, r2dV points[2]) {
  r2dV d = sub(*b, *a);
  r2dV ac = sub(*a, *centre);
  float f = dot(ac, d);
  float m = dot(d, d);
  float disc = f * f - (dot(ac, ac) - r * r) * m;
  if (disc < 0.0f) return 0;
  // A discriminant this small counts as a tangent, which yields one point instead of two nearly
  // equal ones.
  if (std::fabs(disc) < 1e-6f) {
    float t = -f / m;
    if (t > 1.0f || t < 0.0f) return 0;
    if (points) points[0] = add(*a, scale(d, t));
    return 1;
  }
  if (!points) return 0;
  float s = std::sqrt(disc);
  // The larger root comes first, so with two hits points[0] is the one nearer B. From (-2, 0) to
  // (2, 0) through a unit circle at 0: f = -8, m = 16, s = 4, roots 0.75 and 0.25, points (1, 0)
  // and (-1, 0).
  const float roots[2] = {(s - f) / m, (-f - s) / m};
  int count = 0;
  for (float t : roots)
    if (t > -1e-6f && t < 1.000001f) points[count++] = add(*a, scale(d, t));
  return count;
}

int r3dLineIntersect3D(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, r3dV* point, float t) {
  r3dV w = sub(*p0, *q0);
  r3dV dp = sub(*p1, *p0);
  r3dV dq = sub(*q1, *q0);
  const float rows[9] = {w.x, w.y, w.z, dp.x, dp.y, dp.z, dq.x, dq.y, dq.z};
  // The determinant is the triple product of w and both directions, which is 0 when the lines are
  // coplanar; t is the tolerance for it. The negated comparison also rejects NaN.
  if (!(std::fabs(math::Matrix33::determinant(rows)) < t)) return 0;
  float a = ((q0->x - p0->x) * dq.y - (q0->y - p0->y) * dq.x) / (dq.y * dp.x - dq.x * dp.y);
  *point = addScaled(*p0, dp, a);
  return 1;
}

namespace {

// The cut of the outline by the plane where coordinate axis equals value; the
// points keep coordinates (u, v) of the vertices.
int polyCut(const r3dPOLY& poly, float value, int axis, int u, int v, r2dV* first, r2dV* second) {
  // Indexes from x, so r3dV must keep x, y and z as consecutive floats.
  auto coord = [](const r3dV& p, int i) { return (&p.x)[i]; };
  auto sign = [&](const r3dV& p) {
    float d = value - coord(p, axis);
    return d > 0.0f ? 1 : d < 0.0f ? -1 : 0;
  };
  int n = countOf(poly);
  if (n == 0) return 0;
  r2dV* out[2] = {first, second};
  int written = 0;
  // Counts past two without storing, so that a third point is noticed and no output is overrun.
  auto emit = [&](r2dV p) {
    if (written < 2) *out[written] = p;
    ++written;
  };
  const r3dV* prev = &poly.v[n - 1];
  int prevSign = sign(*prev);
  for (int i = 0; i < n; ++i) {
    const r3dV& cur = poly.v[i];
    int s = sign(cur);
    // Only a strict change of side counts as a crossing. A vertex exactly on the plane has sign 0
    // and is emitted once by the test below, not again by its two edges.
    if (prevSign * s == -1) {
      // Fraction of the edge from prev to cur: from 0 to 4 with value 1, f = 0.25.
      float f = (value - coord(*prev, axis)) / (coord(cur, axis) - coord(*prev, axis));
      emit({coord(*prev, u) + (coord(cur, u) - coord(*prev, u)) * f,
            coord(*prev, v) + (coord(cur, v) - coord(*prev, v)) * f});
    }
    if (s == 0) emit({coord(cur, u), coord(cur, v)});
    if (written > 2) return 0;
    prev = &cur;
    prevSign = s;
  }
  // One touched vertex gives 0, while an edge lying in the plane gives its two ends. The outputs
  // may have been written even when the result is 0.
  return written == 2;
}

}  // namespace

// The 2D points hold (x, z) here, (z, y) for the X cut and (x, y) for the Z cut.
int r3dPolyCutY(const r3dPOLY* poly, float value, r2dV* first, r2dV* second) {
  return polyCut(*poly, value, 1, 0, 2, first, second);
}

int r3dPolyCutX(const r3dPOLY* poly, float value, r2dV* first, r2dV* second) {
  return polyCut(*poly, value, 0, 2, 1, first, second);
}

int r3dPolyCutZ(const r3dPOLY* poly, float value, r2dV* first, r2dV* second) {
  return polyCut(*poly, value, 2, 0, 1, first, second);
}
