/*
 * Answers whether a point lies inside a polygon, by edge signs for convex 2D outlines and by
 * counting ray crossings for the rest. The 3D tests drop one axis through a Plane record, which
 * pairs two coordinate indices with the matching segment distance. The tolerant forms try that
 * distance on the edges before counting crossings, and the tests by normal first choose the plane
 * and then take the same path.
 */
#include "math/r3d/containment.h"

#include <cmath>

#include "math/r3d/detail.h"
#include "math/r3d/distance.h"
#include "math/r3d/polygon.h"

using namespace r3d::detail;

int r3dIsPointInConvexPolygon2D(const r2dPOLY* poly, const r2dV* p, float t) {
  int n = countOf(*poly);
  if (n < 3) return 0;
  const r2dV* v = poly->v;
  float w = cross(sub(v[1], v[0]), sub(v[2], v[0]));
  for (int i = 0; i < n; ++i) {
    float e = cross(sub(v[i], *p), sub(v[(i + 1) % n], *p));
    // w gives the winding from the first three vertices, and one edge with p on the wrong side by
    // more than t settles the answer. For the unit square and p (2, 0.5), w is 1 and the edge from
    // (1, 0) to (1, 1) gives -1, so p is outside.
    if (w >= -t ? e < -t : e > t) return 0;
  }
  return 1;
}

namespace {

// Vertices seen in one coordinate plane.
struct Plane {
  int u, v;
  float (*distSq)(const r3dV*, const r3dV*, const r3dV*, r3dV*);
};

const Plane kXZ = {0, 2, r3dPointSegDistSqXZ};
const Plane kYZ = {1, 2, r3dPointSegDistSqYZ};
const Plane kXY = {0, 1, r3dPointSegDistSqXY};

// Half-open crossing rule: an edge counts when lo.v <= p.v < hi.v and p lies
// strictly left of the upward edge. The closing edge is examined first.
template <typename Get>
int crossings(int n, Get get, float pu, float pv) {
  int inside = 0;
  for (int i = 0; i < n; ++i) {
    r2dV a = get((i + n - 1) % n);
    r2dV b = get(i);
    const r2dV& lo = a.y <= b.y ? a : b;
    const r2dV& hi = a.y <= b.y ? b : a;
    // Counting only the lower end keeps a vertex between two rising edges from counting twice, and
    // drops edges of constant v.
    if (!(lo.y <= pv && pv < hi.y)) continue;
    float area = (hi.x - lo.x) * (pv - lo.y) - (hi.y - lo.y) * (pu - lo.x);
    if (area > 0.0f) inside ^= 1;
  }
  return inside;
}

int inPlane(int n, const r3dV* v, const r3dV& p, const Plane& pl) {
  // Indexing from x relies on x, y and z being consecutive floats in r3dV.
  auto get = [&](int i) { return r2dV{(&v[i].x)[pl.u], (&v[i].x)[pl.v]}; };
  return crossings(n, get, (&p.x)[pl.u], (&p.x)[pl.v]);
}

int inPlane(const r3dPOLY& poly, const r3dV& p, const Plane& pl) { return inPlane(countOf(poly), poly.v, p, pl); }

int inPlaneTol(int n, const r3dV* v, const r3dV& p, float t, const Plane& pl) {
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i)
    if (pl.distSq(&p, &v[(i + n - 1) % n], &v[i], nullptr) < t * t) return 1;
  return inPlane(n, v, p, pl);
}

int inPlaneTol(const r3dPOLY& poly, const r3dV& p, float t, const Plane& pl) {
  return inPlaneTol(countOf(poly), poly.v, p, t, pl);
}

}  // namespace

int r3dIsPointInPoly2D(const r2dPOLY* poly, const r2dV* p) {
  return crossings(countOf(*poly), [&](int i) { return poly->v[i]; }, p->x, p->y);
}

int r3dIsPointInPolyXZ(const r3dPOLY* poly, const r3dV* p) { return inPlane(*poly, *p, kXZ); }
int r3dIsPointInPolyYZ(const r3dPOLY* poly, const r3dV* p) { return inPlane(*poly, *p, kYZ); }
int r3dIsPointInPolyXY(const r3dPOLY* poly, const r3dV* p) { return inPlane(*poly, *p, kXY); }

int r3dIsPointInPolyXZTol(const r3dPOLY* poly, const r3dV* p, float t) { return inPlaneTol(*poly, *p, t, kXZ); }
int r3dIsPointInPolyYZTol(const r3dPOLY* poly, const r3dV* p, float t) { return inPlaneTol(*poly, *p, t, kYZ); }
int r3dIsPointInPolyXYTol(const r3dPOLY* poly, const r3dV* p, float t) { return inPlaneTol(*poly, *p, t, kXY); }

int r3dIsPointInPolyByNormal(const r3dPOLY* poly, const r3dV* p, const r3dV* normal, float t) {
  return r3dIsPointInRingByNormal(countOf(*poly), poly->v, p, normal, t);
}

int r3dIsPointInRingByNormal(int count, const r3dV* points, const r3dV* p, const r3dV* normal, float t) {
  float a = std::fabs(normal->x), b = std::fabs(normal->y), c = std::fabs(normal->z);
  // Dropping the axis with the largest normal component keeps the polygon from collapsing to a
  // line in projection. When x and z tie above y, the XY plane is used.
  if (a <= b && b > c) return inPlaneTol(count, points, *p, t, kXZ);
  if (a > b && a > c) return inPlaneTol(count, points, *p, t, kYZ);
  return inPlaneTol(count, points, *p, t, kXY);
}

int r3dIsPointInPolygon(const r3dPOLY* poly, const r3dV* p, float t) {
  r3dV n;
  r3dPolygonNormal(poly, &n);
  return r3dIsPointInPolyByNormal(poly, p, &n, t);
}
