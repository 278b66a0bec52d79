/*
 * Builds world-to-frame matrices from axes, a polygon edge or a triangle; each builder settles its
 * three axes and hands them to one shared routine that writes the matrix.
 */
#include "math/r3d/frame.h"

#include "math/r3d/detail.h"
#include "math/r3d/matrix.h"
#include "math/r3d/polygon.h"

using namespace r3d::detail;

namespace {

// The rotation part must be complete before the translation is composed with it: the local
// translate moves points by -origin first, then projects them on the axes. The axes are stored as
// given, without normalising.
void setFrame(const r3dV& origin, const r3dV& x, const r3dV& y, const r3dV& z, r3dMATR* out) {
  const r3dV axes[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    out->m[0][c] = axes[c].x;
    out->m[1][c] = axes[c].y;
    out->m[2][c] = axes[c].z;
  }
  for (int r = 0; r < 3; ++r) out->m[r][3] = 0.0f;
  out->m[3][0] = out->m[3][1] = out->m[3][2] = 0.0f;
  out->m[3][3] = 1.0f;
  r3dMatrixTranslate(out, -origin.x, -origin.y, -origin.z, kR3dLocal);
}

}  // namespace

r3dMATR* r3dMatrixFromAxes(const r3dV* origin, const r3dV* x, const r3dV* y, const r3dV* z, r3dMATR* out) {
  // With at most one axis missing, the cross product chosen below reads only axes that are
  // present.
  int missing = (x == nullptr) + (y == nullptr) + (z == nullptr);
  if (missing > 1) return nullptr;
  r3dV ax = x ? *x : cross(*y, *z);
  r3dV ay = y ? *y : cross(*z, *x);
  r3dV az = z ? *z : cross(*x, *y);
  setFrame(*origin, ax, ay, az, out);
  return out;
}

r3dMATR* r3dMatrixFromPolygonEdge(const r3dPOLY* poly, const r3dV* y, r3dMATR* out) {
  r3dV x = normalized(sub(poly->v[1], poly->v[0]));
  setFrame(poly->v[0], x, *y, cross(x, *y), out);
  return out;
}

void r3dMatrixFromTriangle(const r3dV* p0, const r3dV* p1, const r3dV* p2, r3dMATR* out) {
  r3dPOLY tri;
  tri.count = 3;
  tri.v[0] = *p0;
  tri.v[1] = *p1;
  tri.v[2] = *p2;
  r3dV n;
  r3dPolygonNormal(&tri, &n);
  r3dV x = normalized(sub(*p1, *p0));
  setFrame(*p0, x, n, normalized(cross(x, n)), out);
}
