/*
 * Decides on which side of a line a point lies and measures triangles from the same cross product.
 * The plane variants only choose which two coordinates enter cross2; code then turns the result
 * into the sign codes, and the area functions halve it. The degenerate tests hold a cross product
 * against a tolerance, for one triangle or for the fan around vertex 0.
 */
#include "math/r3d/orient.h"

#include <cmath>

#include "math/r3d/detail.h"

using namespace r3d::detail;

namespace {

float cross2(float pu, float pv, float qu, float qv, float ru, float rv) {
  return (qu - pu) * (rv - pv) - (qv - pv) * (ru - pu);
}

// A result equal to t or -t counts as 0, and so does one that is not a number, as both comparisons
// fail.
int code(float c, float t) { return c > t ? -1 : c < -t ? 1 : 0; }

}  // namespace

int r3dOrient2D(const r2dV* p, const r2dV* q, const r2dV* r, float t) {
  return code(cross2(p->x, p->y, q->x, q->y, r->x, r->y), t);
}

// With (x, z) as axes the sign is opposite to the y component of the 3D cross product.
int r3dOrientXZ(const r3dV* p, const r3dV* q, const r3dV* r, float t) {
  return code(cross2(p->x, p->z, q->x, q->z, r->x, r->z), t);
}

int r3dOrientXY(const r3dV* p, const r3dV* q, const r3dV* r, float t) {
  return code(cross2(p->x, p->y, q->x, q->y, r->x, r->y), t);
}

int r3dOrientYZ(const r3dV* p, const r3dV* q, const r3dV* r, float t) {
  return code(cross2(p->y, p->z, q->y, q->z, r->y, r->z), t);
}

int r3dPointInTriangle2D(const r2dV* p, const r2dV* q, const r2dV* r, const r2dV* s, float t) {
  int a = r3dOrient2D(p, q, r, t);
  int b = r3dOrient2D(p, r, s, t);
  int c = r3dOrient2D(p, s, q, t);
  // Clockwise is tested first, so a point on an edge's extension beyond the triangle is outside.
  // For (1, 1) in (0, 0), (4, 0), (0, 4) the products are 4, 8 and 4, hence -1.
  if (a == 1 || b == 1 || c == 1) return 1;
  if (a == -1 && b == -1 && c == -1) return -1;
  return 0;
}

float r3dTriangle2DCross(const r2dV* p, const r2dV* q, const r2dV* r) {
  return cross2(p->x, p->y, q->x, q->y, r->x, r->y);
}

float r3dTriangle2DSignedArea(const r2dV* p, const r2dV* q, const r2dV* r) { return r3dTriangle2DCross(p, q, r) / 2.0f; }

float r3dTriangleSignedAreaXZ(const r3dV* p, const r3dV* q, const r3dV* r) {
  return cross2(p->x, p->z, q->x, q->z, r->x, r->z) / 2.0f;
}

float r3dTriangleSignedAreaXY(const r3dV* p, const r3dV* q, const r3dV* r) {
  return cross2(p->x, p->y, q->x, q->y, r->x, r->y) / 2.0f;
}

float r3dTriangleSignedAreaYZ(const r3dV* p, const r3dV* q, const r3dV* r) {
  return cross2(p->y, p->z, q->y, q->z, r->y, r->z) / 2.0f;
}

float r3dTriangleAreaSq(const r3dV* p, const r3dV* q, const r3dV* r) {
  return lengthSq(cross(sub(*q, *p), sub(*r, *p))) / 4.0f;
}

float r3dTriangle2DAreaSq(const r2dV* p, const r2dV* q, const r2dV* r) {
  float c = r3dTriangle2DCross(p, q, r);
  return c * c / 4.0f;
}

namespace {

int degenerate3(const r3dV& v0, const r3dV& v1, const r3dV& v2, float t) {
  r3dV n = cross(sub(v1, v0), sub(v2, v1));
  // Each component is compared strictly, so t = 0 finds nothing degenerate here, while the 2D test
  // then still catches a product of exactly 0.
  return std::fabs(n.x) < t && std::fabs(n.y) < t && std::fabs(n.z) < t;
}

}  // namespace

int r3dTriangleIsDegenerate(const r3dPOLY* tri, float t) { return degenerate3(tri->v[0], tri->v[1], tri->v[2], t); }

int r3dTriangle2DIsDegenerate(const r2dPOLY* tri, float t) {
  return r3dOrient2D(&tri->v[2], &tri->v[0], &tri->v[1], t) == 0;
}

int r3dPolyHasDegenerateFan(const r3dPOLY* poly, float t) {
  int n = countOf(*poly);
  // The fan has n - 2 triangles; below three vertices the loop does not run.
  for (int i = 1; i + 1 < n; ++i)
    if (degenerate3(poly->v[0], poly->v[i], poly->v[i + 1], t)) return 1;
  return 0;
}

int r3dPoly2DHasDegenerateFan(const r2dPOLY* poly, float t) {
  int n = countOf(*poly);
  for (int i = 1; i + 1 < n; ++i)
    if (r3dOrient2D(&poly->v[i + 1], &poly->v[0], &poly->v[i], t) == 0) return 1;
  return 0;
}
