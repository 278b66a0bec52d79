/*
 * Finds whether a circle, sphere, point or segment touches or nears a polygon, mostly with the
 * contact point and distance. Sphere queries drop the centre onto the polygon's plane, test that
 * foot against the edges and fall back to the outline when it lies outside. Point queries move
 * point and polygon into a frame whose y is the height, so that the flat x and z tests apply.
 * Segment queries combine crossing, end and edge tests under a shrinking limit.
 */
#include "math/r3d/contact.h"

#include <cmath>
#include <initializer_list>

#include "math/types/matrix44.h"
#include "math/r3d/clip.h"
#include "math/r3d/containment.h"
#include "math/r3d/detail.h"
#include "math/r3d/distance.h"
#include "math/r3d/frame.h"
#include "math/r3d/intersect.h"
#include "math/r3d/polygon.h"

using namespace r3d::detail;

namespace {

constexpr float kFar = 2000000.0f;

float distSqXZ(const r3dV& a, const r3dV& b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// Closest point of segment AB to p in (x, z): squared distance and parameter.
// A segment shorter than 1e-6 gives its end B.
float segXZ(const r3dV& p, const r3dV& a, const r3dV& b, float* t) {
  float ex = b.x - a.x, ez = b.z - a.z;
  float len2 = ex * ex + ez * ez;
  // Keeps the division below away from zero. The parameter 1 also makes r3dCircleTouchesOutlineXZ
  // skip such an edge, since it wants t strictly below 1.
  if (len2 < 1e-12f) {
    *t = 1.0f;
    return distSqXZ(p, b);
  }
  float s = ((p.x - a.x) * ex + (p.z - a.z) * ez) / len2;
  *t = s;
  // The caller's t stays unclamped, while the distance uses the clamped value. With A (0, 0), B
  // (4, 0) and p (6, 3), t is 24 / 16 = 1.5, s becomes 1 and the result is 4 + 9 = 13.
  s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
  float dx = p.x - (a.x + ex * s), dz = p.z - (a.z + ez * s);
  return dx * dx + dz * dz;
}

// Q is outside the edge L to F of a polygon wound counter-clockwise about n.
bool outsideEdge(const r3dV& q, const r3dV& l, const r3dV& f, const r3dV& n) {
  // A point exactly on the edge's line gives 0 and counts as inside.
  return dot(n, cross(sub(q, l), sub(f, l))) > 0.0f;
}

r3dV transform(const r3dV& p, const float m[4][4]) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

r3dPOLY transformPoly(const r3dPOLY& poly, const float m[4][4]) {
  r3dPOLY out;
  out.count = countOf(poly);
  for (int i = 0; i < out.count; ++i) out.v[i] = transform(poly.v[i], m);
  return out;
}

// Height above the plane and the centre's foot on it; false when the sphere
// misses the plane or lies behind a one-sided polygon.
bool spherePlane(const r3dV& c, const r3dPOLY& poly, const r3dV& n, bool twoSided, float r, float* h, r3dV* q) {
  *h = dot(sub(c, poly.v[0]), n);
  // The slack of 1e-6 keeps a centre lying on the plane from being lost to rounding.
  if (*h > r || *h < -r || (!twoSided && *h < -1e-6f)) return false;
  *q = sub(c, scale(n, *h));
  return true;
}

}  // namespace

int r3dCircleTouchesPolygonXZ(const r3dV* centre, float r, const r3dPOLY* poly) {
  return r3dCircleTouchesRingXZ(centre, r, countOf(*poly), poly->v);
}

int r3dCircleTouchesRingXZ(const r3dV* centre, float r, int count, const r3dV* points) {
  int n = count < 0 ? 0 : count;
  // Vertices count at exactly r, edges only below it. A circle wholly inside the ring, away from
  // its outline, gives 0.
  for (int i = 0; i < n; ++i)
    if (distSqXZ(*centre, points[i]) <= r * r) return 1;
  for (int i = 0; i < n; ++i) {
    float t;
    if (segXZ(*centre, points[i], points[(i + 1) % n], &t) < r * r) return 1;
  }
  return 0;
}

int r3dCircleTouchesOutlineXZ(const r3dPOLY* poly, const r3dV* centre, float r) {
  int n = countOf(*poly);
  for (int i = 0; i < n; ++i)
    if (distSqXZ(*centre, poly->v[i]) < r * r) return 1;
  for (int i = 0; i < n; ++i) {
    float t;
    float d2 = segXZ(*centre, poly->v[i], poly->v[(i + 1) % n], &t);
    // Feet at or beyond an edge's ends are left to the vertex loop above.
    if (t > 0.0f && t < 1.0f && d2 < r * r) return 1;
  }
  return 0;
}

int r3dCircleInPolygonXZ(const r3dPOLY* poly, const r3dV* centre, float r) {
  if (r3dIsPointInPolyXZ(poly, centre)) return 1;
  r3dV lo, hi;
  r3dPolyBounds(poly, &lo, &hi);
  r3dV mid = scale(add(lo, hi), 0.5f);
  // Cheap rejection by the circle around the bounding box. For a box of 6 by 8 the half diagonal
  // is 5, so with r = 2 a centre more than 7 from the middle cannot touch.
  float halfDiagonal = 0.5f * std::sqrt(distSqXZ(lo, hi));
  if (std::sqrt(distSqXZ(*centre, mid)) > halfDiagonal + r) return 0;
  return r3dCircleTouchesOutlineXZ(poly, centre, r);
}

int r3dSpherePolygonContact(const r3dV* centre, const r3dPOLY* poly, const r3dV* normal, int twoSided, r3dV* point,
                            float* distance, float r) {
  float h;
  r3dV q;
  if (!spherePlane(*centre, *poly, *normal, twoSided != 0, r, &h, &q)) return 0;
  int n = countOf(*poly);
  bool inside = true;
  bool candidate = false;
  float best = kFar;
  r3dV bestPoint{};
  for (int k = 0; k < n; ++k) {
    const r3dV& l = poly->v[(k + n - 1) % n];
    const r3dV& f = poly->v[k];
    if (!outsideEdge(q, l, f, *normal)) continue;
    inside = false;
    float d2;
    r3dV c;
    // Measured from the foot q: h is the same for each candidate, so the one nearest to q is also
    // nearest to the centre. The segment's end is passed first and its start after the point.
    if (r3dPointSegDistSqWithin(&f, &d2, &c, nullptr, &q, &l, r) && d2 < best) {
      best = d2;
      bestPoint = c;
      candidate = true;
    }
  }
  if (inside) {
    if (point) *point = q;
    if (distance) *distance = std::fabs(h);
    return 1;
  }
  if (!candidate) return 0;
  // Being within r of the foot is not enough, so the centre is checked again: with r = 5, h = 3
  // and an edge 4.5 from the foot, 9 + 20.25 exceeds 25.
  float d2 = lengthSq(sub(*centre, bestPoint));
  if (d2 > r * r) return 0;
  if (point) *point = bestPoint;
  if (distance) *distance = std::sqrt(d2);
  return 1;
}

int r3dSpherePolygonContactEx(const r3dSPHERECONTACT* query) {
  return r3dSphereRingContact(query->centre, countOf(*query->polygon), query->polygon->v, query->normal,
                              query->twoSided, query->r, query->distance, query->point, query->index);
}

int r3dSphereRingContact(const r3dV* centre, int count, const r3dV* points, const r3dV* normalIn, int twoSided,
                         float r, float* distance, r3dV* point, int* index) {
  const r3dV& c = *centre;
  const r3dV& normal = *normalIn;
  int n = count;
  if (n <= 0) return kR3dContactNone;
  float h = dot(sub(c, points[0]), normal);
  if (h > r || h < -r || (twoSided == 0 && h < -1e-6f)) return kR3dContactNone;
  r3dV q = sub(c, scale(normal, h));
  bool inside = true;
  for (int k = 0; k < n && inside; ++k)
    if (outsideEdge(q, points[(k + n - 1) % n], points[k], normal)) inside = false;
  // A face contact leaves index unwritten.
  if (inside) {
    if (distance) *distance = std::fabs(h);
    if (point) *point = q;
    return kR3dContactFace;
  }
  int kind = kR3dContactNone;
  float best = kFar;
  r3dV bestPoint{};
  int bestIndex = -1;
  for (int i = 0; i < n; ++i) {
    float d = length(sub(c, points[i]));
    if (d <= r && d < best) {
      best = d;
      bestPoint = points[i];
      bestIndex = i;
      kind = kR3dContactVertex;
    }
  }
  for (int k = 0; k < n; ++k) {
    int first = (k + n - 1) % n;
    float d2;
    r3dV p;
    if (!r3dPointSegDistSqWithin(&points[k], &d2, &p, nullptr, &c, &points[first], r)) continue;
    float d = std::sqrt(d2);
    // Strictly less, so a vertex keeps a tie with the edges that end in it.
    if (d < best) {
      best = d;
      bestPoint = p;
      bestIndex = first;
      kind = kR3dContactEdge;
    }
  }
  if (kind == kR3dContactNone) return kind;
  if (distance) *distance = best;
  if (point) *point = bestPoint;
  if (index) *index = bestIndex;
  return kind;
}

int r3dPointNearPolygon(const r3dV* p, const r3dPOLY* poly, const r3dV* normal, const r3dMATR* frame, float x) {
  float h = dot(*normal, sub(*p, poly->v[0]));
  if (h > x || h < 1e-6f) return 0;
  r3dMATR built;
  // Without a frame, one is built with x along the first edge and y along the normal; the first
  // two vertices must then differ.
  if (!frame) {
    r3dV ax = normalized(sub(poly->v[1], poly->v[0]));
    r3dV az = cross(ax, *normal);
    r3dMatrixFromAxes(&poly->v[0], &ax, normal, &az, &built);
    frame = &built;
  }
  r3dV lp = transform(*p, frame->m);
  r3dPOLY local = transformPoly(*poly, frame->m);
  if (r3dIsPointInPolyXZ(&local, &lp)) return 1;
  int n = local.count;
  for (int k = 0; k < n; ++k)
    if (r3dPointSegDistSqXZ(&lp, &local.v[(k + n - 1) % n], &local.v[k], nullptr) + h * h < x * x) return 1;
  return 0;
}

int r3dPointPolygonDistanceFront(const r3dV* p, const r3dPOLY* poly, const r3dV*, float* distance) {
  r3dMATR frame;
  r3dMatrixFromTriangle(&poly->v[0], &poly->v[1], &poly->v[2], &frame);
  r3dV lp = transform(*p, frame.m);
  // The side comes from the frame of the first three vertices, not from the normal argument.
  // distance stays unwritten here.
  if (lp.y < 0.0f) return 0;
  r3dPOLY local = transformPoly(*poly, frame.m);
  if (r3dIsPointInPolyXZ(&local, &lp)) {
    *distance = std::fabs(lp.y);
    return 1;
  }
  int n = local.count;
  float best = kFar;
  for (int k = 0; k < n; ++k) best = std::fmin(best, r3dPointSegDistXZ(&lp, &local.v[(k + n - 1) % n], &local.v[k]));
  *distance = std::sqrt(best * best + lp.y * lp.y);
  return 1;
}

float r3dPointPolygonDistance(const r3dV* p, const r3dPOLY* poly) {
  r3dV n;
  r3dPolygonNormal(poly, &n);
  float d = 0.0f;
  if (r3dPointPolygonDistanceFront(p, poly, &n, &d)) return d;
  // The front side refused, so a reversed copy is asked, leaving the caller's polygon as it was.
  r3dPOLY reversed;
  r3dPolyCopy(&reversed, poly);
  r3dPolyReverse(&reversed);
  r3dV back = scale(n, -1.0f);
  r3dPointPolygonDistanceFront(p, &reversed, &back, &d);
  return d;
}

int r3dClosestPointOnPolygon(const r3dV* p, const r3dPOLY* poly, const r3dV* normal, r3dV* point, float* distance) {
  r3dMATR frame, place;
  r3dMatrixFromPolygonEdge(poly, normal, &frame);
  // frame leads into the polygon's space and place back out of it; without an inverse no point
  // could be returned.
  if (!math::Matrix44::tryInverse(frame.m, place.m)) return 0;
  r3dV lp = transform(*p, frame.m);
  if (lp.y < 1e-6f) return 0;
  r3dPOLY local = transformPoly(*poly, frame.m);
  if (r3dIsPointInPolyXZ(&local, &lp)) {
    *point = transform({lp.x, 0.0f, lp.z}, place.m);
    *distance = std::fabs(lp.y);
    return 1;
  }
  int n = local.count;
  float best = kFar;
  r3dV nearest = local.v[0];
  for (int k = 0; k < n; ++k) {
    r3dV c;
    // d ignores height, so it only ranks the edges; the reported distance is measured in world
    // space from the mapped point.
    float d = r3dPointSegDistXZClosest(&lp, &local.v[(k + n - 1) % n], &local.v[k], &c);
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
  *point = transform(nearest, place.m);
  *distance = length(sub(*point, *p));
  return 1;
}

int r3dSegmentPolygonClosest(const r3dV* a, const r3dV* b, const r3dPOLY* poly, const r3dV* normal, r3dV* onSegment,
                             r3dV* onPolygon, float* distance, float limit) {
  r3dV hit;
  if (r3dSegmentPolygonHit(a, b, poly, normal, &hit)) {
    *onSegment = *onPolygon = hit;
    *distance = 0.0f;
    return 1;
  }
  bool found = false;
  float current = limit;
  r3dV ps{}, pq{};
  for (const r3dV* end : {a, b}) {
    r3dV c;
    float d;
    // Each success lowers current, so a later test can only replace the pair with one no farther
    // away. The ends are tested against the front side only.
    if (r3dSpherePolygonContact(end, poly, normal, 0, &c, &d, current)) {
      ps = *end;
      pq = c;
      current = d;
      found = true;
    }
  }
  int n = countOf(*poly);
  for (int i = 1; i <= n; ++i) {
    r3dV s, q;
    float d;
    if (r3dSegSegClosest(a, b, &poly->v[i - 1], &poly->v[i % n], current, &d, &s, &q)) {
      ps = s;
      pq = q;
      current = d;
      found = true;
    }
  }
  if (!found) return 0;
  *onSegment = ps;
  *onPolygon = pq;
  *distance = current;
  return 1;
}

int r3dVerticalSegmentPolygonDistance(const r3dV* p, float length, const r3dPOLY* poly, const r3dV* normal,
                                      r3dV* onSegment, r3dV* onPolygon, float* distance, float limit) {
  r3dPOLY above, band;
  // A result of 1 from either clip ends the query before any output is written.
  if (r3dClipPolyY(1, p->y, poly, &above) == 1) return 0;
  if (r3dClipPolyY(0, p->y + length, &above, &band) == 1) return 0;
  r3dV top = {p->x, p->y + length, p->z};
  return r3dSegmentPolygonClosest(p, &top, &band, normal, onSegment, onPolygon, distance, limit);
}
