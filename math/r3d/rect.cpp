/*
 * Accumulates, compares and converts bounding rectangles, as float extents or as integer cells.
 * Accumulation starts from a reset rectangle whose inverted limits let the first point set both
 * sides, so the reset has to come before points are added. r3dRectSnap and r3dRectToCells take
 * floats to a grid with the same floor step. Integer sums that could overflow are formed in 64
 * bits and saturated.
 */
#include "math/r3d/rect.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::int64_t kMin = INT32_MIN;
constexpr std::int64_t kMax = INT32_MAX;

std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(v < kMin ? kMin : v > kMax ? kMax : v); }

// floor((v - o) / s) as a cell index, held within the 32-bit range (a step of
// 0 or a non-finite coordinate would otherwise make the conversion undefined).
std::int64_t cellOf(float v, float o, float s) {
  double c = std::floor((v - o) / s);
  // Zero divided by a zero step lands here, and no comparison below would catch a NaN.
  if (std::isnan(c)) return 0;
  if (c < static_cast<double>(kMin)) return kMin;
  if (c > static_cast<double>(kMax)) return kMax;
  return static_cast<std::int64_t>(c);
}

// On a grid of origin 0 and step 1, lo 1.2 and hi 3.7 become 1 and 4. A hi already on a grid line
// still moves on by a step: 3 becomes 4.
void snapAxis(float lo, float hi, float o, float s, float* lo2, float* hi2) {
  if (std::fabs(s) < 1e-6f) {
    *lo2 = lo;
    *hi2 = hi + s;
    return;
  }
  *lo2 = std::floor((lo - o) / s) * s + o;
  *hi2 = std::floor((hi - o) / s) * s + o + s;
}

}  // namespace

void r3dRectReset(r3dRECT* rect) { *rect = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}; }

// fmin and fmax return the other operand when one is NaN, so a NaN coordinate leaves that axis
// unchanged.
void r3dRectAddPoint(r3dRECT* rect, const r2dV* p) {
  *rect = {std::fmin(rect->x1, p->x), std::fmin(rect->y1, p->y), std::fmax(rect->x2, p->x), std::fmax(rect->y2, p->y)};
}

void r3dRectOfPoints(const r2dV* points, int n, r3dRECT* rect) {
  r3dRectReset(rect);
  for (int i = 0; i < n; ++i) r3dRectAddPoint(rect, &points[i]);
}

void r3dRectOfPointsMin(const r2dV* points, int n, r3dRECT* rect) {
  r3dRectOfPoints(points, n, rect);
  // Without points the extent is negative and would pass for a narrow one; returning keeps the
  // rectangle empty.
  if (n <= 0) return;
  if (rect->x2 - rect->x1 < 1e-6f) rect->x2 = rect->x1 + 0.01f;
  if (rect->y2 - rect->y1 < 1e-6f) rect->y2 = rect->y1 + 0.01f;
}

void r3dRectInflate(r3dRECT* rect, float x) { *rect = {rect->x1 - x, rect->y1 - x, rect->x2 + x, rect->y2 + x}; }

int r3dRectHasSize(const r3dRECT* rect, float x) { return rect->x2 >= rect->x1 + x && rect->y2 >= rect->y1 + x; }

void r3dRectToOutline(const r3dRECT* r, r2dPOLY* out) {
  out->count = 4;
  out->v[0] = {r->x1, r->y1};
  out->v[1] = {r->x2, r->y1};
  out->v[2] = {r->x2, r->y2};
  out->v[3] = {r->x1, r->y2};
}

int r3dRectContains(const r3dRECT* outer, const r3dRECT* inner) {
  if (inner->x1 > inner->x2 || inner->y1 > inner->y2) return 1;
  return inner->x1 >= outer->x1 && inner->y1 >= outer->y1 && inner->x2 <= outer->x2 && inner->y2 <= outer->y2;
}

void r3dRectUnion(const r3dRECT* a, const r3dRECT* b, r3dRECT* out) {
  r3dRECT r = *a;
  const r2dV c1 = {b->x1, b->y1}, c2 = {b->x2, b->y2};
  r3dRectAddPoint(&r, &c1);
  r3dRectAddPoint(&r, &c2);
  *out = r;
}

void r3dRectSnap(const r3dRECT* src, float ox, float sx, float oy, float sy, r3dRECT* dst) {
  // Filled separately so that dst may be src.
  r3dRECT r;
  snapAxis(src->x1, src->x2, ox, sx, &r.x1, &r.x2);
  snapAxis(src->y1, src->y2, oy, sy, &r.y1, &r.y2);
  *dst = r;
}

int r3dRectToCells(const r3dRECT* rect, float ox, float sx, float oy, float sy, r3dRECTI* out) {
  out->x1 = saturate(cellOf(rect->x1, ox, sx));
  // The extra 1 makes the end exclusive: with origin 0 and step 1, x from 0.5 to 2 gives x1 = 0
  // and x2 = 3.
  out->x2 = saturate(cellOf(rect->x2, ox, sx) + 1);
  out->y1 = saturate(cellOf(rect->y1, oy, sy));
  out->y2 = saturate(cellOf(rect->y2, oy, sy) + 1);
  return out->y2;
}

void r3dRectIReset(r3dRECTI* rect) { *rect = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}; }

// The first point (5, 7) after a reset gives x 5 to 6 and y 7 to 8. The exclusive end of a point
// at INT32_MAX saturates.
void r3dRectIAddPoint(r3dRECTI* rect, const r2dVI* p) {
  if (p->x < rect->x1) rect->x1 = p->x;
  if (p->y < rect->y1) rect->y1 = p->y;
  if (p->x >= rect->x2) rect->x2 = saturate(static_cast<std::int64_t>(p->x) + 1);
  if (p->y >= rect->y2) rect->y2 = saturate(static_cast<std::int64_t>(p->y) + 1);
}

void r3dRectIOfPoints(const r2dVI* points, int n, r3dRECTI* rect) {
  r3dRectIReset(rect);
  for (int i = 0; i < n; ++i) r3dRectIAddPoint(rect, &points[i]);
}

void r3dRectIInflate(r3dRECTI* rect, int a) {
  rect->x1 = saturate(static_cast<std::int64_t>(rect->x1) - a);
  rect->y1 = saturate(static_cast<std::int64_t>(rect->y1) - a);
  rect->x2 = saturate(static_cast<std::int64_t>(rect->x2) + a);
  rect->y2 = saturate(static_cast<std::int64_t>(rect->y2) + a);
}

// The 64-bit sum matters for a reset rectangle, whose x1 is INT32_MAX.
int r3dRectIHasSize(const r3dRECTI* rect, int a) {
  return static_cast<std::int64_t>(rect->x2) >= static_cast<std::int64_t>(rect->x1) + a &&
         static_cast<std::int64_t>(rect->y2) >= static_cast<std::int64_t>(rect->y1) + a;
}
