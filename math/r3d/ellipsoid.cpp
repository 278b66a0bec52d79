/*
 * Tests points, planes, polygons and rays against axis-aligned ellipsoids and spheres. Dividing
 * each axis by its radius turns the ellipsoid into a unit sphere, and the norm, the support point
 * and the ray test build on that, so radii must be nonzero. A polygon contact first gets a point
 * of the polygon's plane inside the ellipsoid, then has the sphere contact query find the
 * polygon's contact point for it.
 */
#include "math/r3d/ellipsoid.h"

#include <cmath>

#include "math/r3d/contact.h"
#include "math/r3d/detail.h"
#include "math/r3d/intersect.h"
#include "math/r3d/matrix.h"

using namespace r3d::detail;

namespace {

// Row vector times matrix; w is 0 for directions, which drops the translation held in row 3.
r3dV rowTimes(const r3dV& p, const r3dMATR& m, bool translate) {
  float w = translate ? 1.0f : 0.0f;
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + w * m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + w * m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + w * m.m[3][2]};
}

const r3dMATR kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

int writeRayHit(const r3dV& origin, const r3dV& hit, r3dV* point, float* distance) {
  if (point) *point = hit;
  if (distance) *distance = length(sub(hit, origin));
  return 1;
}

}  // namespace

float r3dEllipsoidNormSq(const r3dV* p, const r3dV* c, const r3dV* r) {
  float dz = (p->z - c->z) / r->z, dy = (p->y - c->y) / r->y, dx = (p->x - c->x) / r->x;
  return dz * dz + dy * dy + dx * dx;
}

float r3dEllipsoidNorm(const r3dV* p, const r3dV* c, const r3dV* r) { return std::sqrt(r3dEllipsoidNormSq(p, c, r)); }

int r3dIsPointInEllipsoid(const r3dV* p, const r3dV* c, const r3dV* r) { return r3dEllipsoidNormSq(p, c, r) <= 1.0f; }

// Scaling n by the radii gives the matching direction on the unit sphere; the second scaling maps
// it back. With r = (2, 1, 1) and n = (1, 0, 0), v is (-1, 0, 0) and the offset (-2, 0, 0).
void r3dEllipsoidSupport(const r3dV* r, const r3dV* n, r3dV* out) {
  r3dV v = normalized({-r->x * n->x, -r->y * n->y, -r->z * n->z});
  *out = {r->x * v.x, r->y * v.y, r->z * v.z};
}

void r3dEllipsoidInwardNormal(const r3dV* r, const r3dV* p, r3dV* out) {
  *out = normalized({-p->x / (r->x * r->x), -p->y / (r->y * r->y), -p->z / (r->z * r->z)});
}

int r3dEllipsoidPlaneCross(const r3dPOLY* poly, const r3dV* normal, const r3dV* c, const r3dV* r, r3dV* point) {
  r3dV q;
  r3dEllipsoidSupport(r, normal, &q);
  float len = length(q);
  // The chord from c - q through the centre to c + q joins the two surface points whose tangent
  // planes are parallel to the given plane, so the plane meets the ellipsoid only where t lies in
  // [0, 2 len].
  r3dV s = sub(*c, q);
  r3dV u = len != 0.0f ? scale(q, 1.0f / len) : q;
  r3dV hit;
  float t;
  if (!r3dLinePlanePolyT(&s, &u, poly, &hit, normal, &t)) return 0;
  if (t < 0.0f || t > 2.0f * len) return 0;
  if (point) *point = hit;
  return 1;
}

int r3dEllipsoidPolygonContact(const r3dPOLY* poly, const r3dV* normal, const r3dV* c, const r3dV* r, r3dV* point,
                               int* index) {
  r3dV p;
  if (!r3dEllipsoidPlaneCross(poly, normal, c, r, &p)) return kR3dContactNone;
  r3dV q;
  int i = -1;
  r3dSPHERECONTACT query = {&p, poly, normal, 1, 2000000.0f, nullptr, &q, &i};
  int kind = r3dSpherePolygonContactEx(&query);
  if (kind == kR3dContactNone) return kind;
  // An edge or vertex point may lie outside the ellipsoid although the plane crosses it, so it is
  // tested again before any output is written.
  if (kind != kR3dContactFace && !r3dIsPointInEllipsoid(&q, c, r)) return kR3dContactNone;
  if (point) *point = q;
  if (index) *index = i;
  return kind;
}

int r3dRayEllipsoidHit(const r3dV* origin, const r3dV* dir, const r3dV* c, const r3dV* r, r3dV* point,
                       float* distance) {
  if (r->x == r->y && r->y == r->z) return r3dRaySphereHit(origin, dir, c, r->x, point, distance);
  r3dMATR toUnit = kIdentity;
  r3dMatrixTranslate(&toUnit, -c->x, -c->y, -c->z, kR3dSet);
  r3dMatrixScale(&toUnit, 1.0f / r->x, 1.0f / r->y, 1.0f / r->z, kR3dWorld);
  r3dMATR back = kIdentity;
  r3dMatrixScale(&back, r->x, r->y, r->z, kR3dSet);
  r3dMatrixTranslate(&back, c->x, c->y, c->z, kR3dWorld);
  r3dV o = rowTimes(*origin, toUnit, true);
  // The sphere test needs a unit direction and the scaling changes its length, so the distance is
  // measured later between world points.
  r3dV d = normalized(rowTimes(*dir, toUnit, false));
  r3dV hit;
  if (!r3dRaySphereHit(&o, &d, &r3dZeroV, 1.0f, &hit, nullptr)) return 0;
  return writeRayHit(*origin, rowTimes(hit, back, true), point, distance);
}

int r3dRaySphereHit(const r3dV* origin, const r3dV* dir, const r3dV* c, float radius, r3dV* point, float* distance) {
  r3dV v = sub(*c, *origin);
  float h = lengthSq(v);
  float g = dot(*dir, v);
  // k is the squared distance from the centre to the ray's line. From 0 along x to a sphere at x =
  // 5 with radius 1: h = 25, g = 5, k = 0, so t = 5 - 1 = 4.
  float k = h - g * g;
  float R = radius * radius;
  float t = 0.0f;
  if (R > h) {
    t = g + std::sqrt(R - k);
  } else if (h > R) {
    if (g < 1e-6f || k > R) return 0;
    t = g - std::sqrt(R - k);
  }
  return writeRayHit(*origin, addScaled(*origin, *dir, t), point, distance);
}

int r3dRaySphereHitEx(const r3dV* origin, const r3dV* dir, const r3dV* c, float radius, r3dV* point,
                      float* distance) {
  r3dV v = sub(*origin, *c);
  float C = lengthSq(v);
  float R = radius * radius;
  if (R > C) {
    if (point) *point = *origin;
    if (distance) *distance = 0.0f;
    return 2;
  }
  if (length(*dir) < 1e-6f) return 0;
  float b = dot(*dir, v);
  float e = lengthSq(*dir);
  // Discriminant of the quadratic in t with its factors of 2 cancelled; e stays in because the
  // direction need not be unit.
  float D = b * b - (C - R) * e;
  if (D < 0.0f) return 0;
  float s = std::sqrt(D);
  float t1 = (s - b) / e;
  float t0 = (-b - s) / e;
  float t;
  if (t1 < 0.0f) {
    if (t0 < 0.0f) return 0;
    t = t0;
  } else {
    t = t0 > 0.0f ? std::fmin(t0, t1) : t1;
  }
  return writeRayHit(*origin, addScaled(*origin, *dir, t), point, distance);
}

int r3dSphereGrow(r3dSPHERE* sphere, const r2dV* heading, const r3dV* far, const r3dV* near) {
  r2dV h = *heading;
  float hl = length(h);
  // A zero heading stays zero, which leaves only the vertical shift. The sphere is modified even
  // when the result is 0.
  if (hl != 0.0f) h = scale(h, 1.0f / hl);
  r3dV d = sub(*far, *near);
  sphere->centre = add(sphere->centre, {h.x * d.x - h.y * d.y, d.z, h.y * d.x + h.x * d.y});
  sphere->radius += far->x + far->y + far->z + near->x + near->y + near->z;
  return sphere->radius >= 1e-6f;
}
