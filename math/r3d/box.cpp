/*
 * Builds, combines and compares axis-aligned boxes, turns them into faces, and tests points, rays,
 * segments and polygons against them. Per-axis work often goes through axis(), so that one loop
 * covers x, y and z. The face kind 0 to 5 ties the face code together: it indexes the corner
 * table, the normal tables and the in-plane axes, so these must agree in order. The entry and exit
 * tests intersect a face's plane first and then ask r3dBoxFaceContains whether the hit lies in the
 * rectangle. Polygon tests project onto two axes and hand the footprint to the clipper. No state
 * is kept between calls.
 */
#include "math/r3d/box.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "math/r3d/clip.h"
#include "math/r3d/detail.h"
#include "math/r3d/intersect.h"
#include "math/r3d/polygon.h"

using namespace r3d::detail;

namespace {

// Absolute slack of the point-in-box and box-in-box tests; it does not scale with the coordinates.
constexpr float kSlack = 0.0001f;

// Reads x, y and z as consecutive floats, so i must be 0 to 2 and r3dV must keep these members
// adjacent and in this order.
float axis(const r3dV& v, int i) { return (&v.x)[i]; }
float& axis(r3dV& v, int i) { return (&v.x)[i]; }

bool validKind(int kind) { return kind >= 0 && kind < kR3dBoxFaces; }

r3dV boxCentre(const r3dBBOX& b) { return scale(add(b.min, b.max), 0.5f); }

// Compares the distance of the centres with the sum of the half extents. [0, 1] and [1, 2] have
// centres 1 apart and half extents adding up to 1, so the strict test fails. A reset box has a
// negative half extent and therefore overlaps nothing.
bool overlapOn(const r3dBBOX& a, const r3dBBOX& b, int i) {
  float ca = (axis(a.min, i) + axis(a.max, i)) * 0.5f, cb = (axis(b.min, i) + axis(b.max, i)) * 0.5f;
  float ha = (axis(a.max, i) - axis(a.min, i)) * 0.5f, hb = (axis(b.max, i) - axis(b.min, i)) * 0.5f;
  return std::fabs(ca - cb) < ha + hb;
}

// Accepts a gap of just under 1e-6 on either side, so [0, 1] and [1, 2] touch here although
// overlapOn rejects them.
bool touchOn(const r3dBBOX& a, const r3dBBOX& b, int i) {
  return axis(a.min, i) - axis(b.max, i) < 1e-6f && axis(a.max, i) - axis(b.min, i) > -1e-6f;
}

// With xzOnly the y members of out keep whatever the caller had there, in the empty case too.
void boxOfPoints(const r3dV* points, int n, r3dBBOX* out, bool xzOnly) {
  if (n <= 0) {
    r3dBBOX empty;
    r3dBoxReset(&empty);
    if (xzOnly) {
      out->min.x = empty.min.x;
      out->min.z = empty.min.z;
      out->max.x = empty.max.x;
      out->max.z = empty.max.z;
    } else {
      *out = empty;
    }
    return;
  }
  // Starting from the first point needs n of at least 1, which the early return above ensures.
  // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does not spread
  // once a number has been seen.
  r3dV lo = points[0], hi = points[0];
  for (int i = 1; i < n; ++i) {
    const r3dV& p = points[i];
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  if (xzOnly) {
    out->min.x = lo.x;
    out->min.z = lo.z;
    out->max.x = hi.x;
    out->max.z = hi.z;
  } else {
    out->min = lo;
    out->max = hi;
  }
}

void widenThin(r3dBBOX* box, bool xzOnly) {
  for (int i = 0; i < 3; ++i) {
    if (xzOnly && i == 1) continue;
    // Only the maximum moves, so a flat box at 5 becomes [5, 5.01] and its minimum stays exact.
    if (axis(box->max, i) - axis(box->min, i) < 1e-6f) axis(box->max, i) = axis(box->min, i) + 0.01f;
  }
}

}  // namespace

int r3dIsPointInBox(const r3dV* p, const r3dBBOX* box) { return r3dIsPointInBoxMargin(p, box, 0.0f); }

// The test is written as a negated acceptance so that a NaN coordinate counts as outside. With x =
// 0.5 and a minimum of 0, values down to about -0.5001 pass.
int r3dIsPointInBoxMargin(const r3dV* p, const r3dBBOX* box, float x) {
  for (int i = 0; i < 3; ++i)
    if (!(axis(box->min, i) - x - kSlack <= axis(*p, i) && axis(*p, i) <= axis(box->max, i) + x + kSlack)) return 0;
  return 1;
}

// A flat box is valid, and so is one inverted by less than 1e-6; a reset box and one with NaN
// bounds are not.
int r3dBoxIsValid(const r3dBBOX* box) {
  for (int i = 0; i < 3; ++i)
    if (!(axis(box->min, i) < axis(box->max, i) + 1e-6f)) return 0;
  return 1;
}

// The inverted extremes make the first r3dBoxAddPoint set both corners to that point, since any
// finite coordinate wins against them.
void r3dBoxReset(r3dBBOX* box) {
  box->min = {FLT_MAX, FLT_MAX, FLT_MAX};
  box->max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void r3dBoxAddPoint(r3dBBOX* box, const r3dV* p) {
  box->min = {std::fmin(box->min.x, p->x), std::fmin(box->min.y, p->y), std::fmin(box->min.z, p->z)};
  box->max = {std::fmax(box->max.x, p->x), std::fmax(box->max.y, p->y), std::fmax(box->max.z, p->z)};
}

void r3dBoxOfPoints(const r3dV* points, int n, r3dBBOX* out) { boxOfPoints(points, n, out, false); }

void r3dBoxOfPointsMin(const r3dV* points, int n, r3dBBOX* out) {
  boxOfPoints(points, n, out, false);
  // An empty box must not be widened: its maximum lies below its minimum, so widenThin would pull
  // it up and turn the empty box into one that looks valid.
  if (n > 0) widenThin(out, false);
}

void r3dBoxOfPointsXZ(const r3dV* points, int n, r3dBBOX* out) { boxOfPoints(points, n, out, true); }

void r3dBoxOfPointsXZMin(const r3dV* points, int n, r3dBBOX* out) {
  boxOfPoints(points, n, out, true);
  if (n > 0) widenThin(out, true);
}

void r3dBoxFromCorners(const r3dV* a, const r3dV* b, r3dBBOX* out) {
  r3dBBOX r = {{std::fmin(a->x, b->x), std::fmin(a->y, b->y), std::fmin(a->z, b->z)},
               {std::fmax(a->x, b->x), std::fmax(a->y, b->y), std::fmax(a->z, b->z)}};
  *out = r;
}

// A negative x shrinks the box, and inverts it once 2|x| exceeds its size on an axis.
void r3dBoxInflate(r3dBBOX* box, float x) {
  box->min = sub(box->min, {x, x, x});
  box->max = add(box->max, {x, x, x});
}

void r3dBoxTranslate(const r3dBBOX* src, const r3dV* offset, r3dBBOX* dst) {
  r3dBBOX r = {add(src->min, *offset), add(src->max, *offset)};
  *dst = r;
}

// Keeps the size and moves the centre onto p: [0, 2] centred at 5 has the offset 4 and becomes [4,
// 6].
void r3dBoxCentreAt(const r3dBBOX* src, const r3dV* p, r3dBBOX* dst) {
  r3dV offset = sub(*p, boxCentre(*src));
  r3dBoxTranslate(src, &offset, dst);
}

// Builds the result in a local copy, so out may be a or b. A reset a gives the plain bounds of b.
void r3dBoxUnion(const r3dBBOX* a, const r3dBBOX* b, r3dBBOX* out) {
  r3dBBOX r = *a;
  r3dBoxAddPoint(&r, &b->min);
  r3dBoxAddPoint(&r, &b->max);
  *out = r;
}

// Each axis is read from both boxes before it is written, so out may be a or b, but a return of 0
// can then leave that box partly overwritten.
int r3dBoxIntersect(const r3dBBOX* a, const r3dBBOX* b, r3dBBOX* out) {
  for (int i = 0; i < 3; ++i) {
    float lo = std::fmax(axis(a->min, i), axis(b->min, i));
    float hi = std::fmin(axis(a->max, i), axis(b->max, i));
    // Equal limits pass, so boxes sharing a face give a result of zero thickness.
    if (lo > hi) return 0;
    axis(out->min, i) = lo;
    axis(out->max, i) = hi;
  }
  return 1;
}

void r3dBoxClampPoint(const r3dV* p, const r3dBBOX* box, r3dV* out) {
  *out = {std::fmin(std::fmax(p->x, box->min.x), box->max.x), std::fmin(std::fmax(p->y, box->min.y), box->max.y),
          std::fmin(std::fmax(p->z, box->min.z), box->max.z)};
}

int r3dBoxContainsBox(const r3dBBOX* outer, const r3dBBOX* inner) {
  for (int i = 0; i < 3; ++i)
    if (!(axis(inner->min, i) > axis(outer->min, i) - kSlack && axis(inner->max, i) < axis(outer->max, i) + kSlack))
      return 0;
  return 1;
}

int r3dBoxesOverlap(const r3dBBOX* a, const r3dBBOX* b) {
  return overlapOn(*a, *b, 0) && overlapOn(*a, *b, 1) && overlapOn(*a, *b, 2);
}

int r3dBoxesOverlapXZ(const r3dBBOX* a, const r3dBBOX* b) { return overlapOn(*a, *b, 0) && overlapOn(*a, *b, 2); }

// Both copies grow by x, so boxes count as overlapping across a gap of up to 2x: with x = 0.5, [0,
// 1] and [1.9, 3] overlap.
int r3dBoxesOverlapMargin(const r3dBBOX* a, const r3dBBOX* b, float x) {
  r3dBBOX ga = *a, gb = *b;
  r3dBoxInflate(&ga, x);
  r3dBoxInflate(&gb, x);
  return r3dBoxesOverlap(&ga, &gb);
}

int r3dBoxesTouch(const r3dBBOX* a, const r3dBBOX* b) {
  return touchOn(*a, *b, 0) && touchOn(*a, *b, 1) && touchOn(*a, *b, 2);
}

int r3dBoxesTouchXZ(const r3dBBOX* a, const r3dBBOX* b) { return touchOn(*a, *b, 0) && touchOn(*a, *b, 2); }

// Containment is tested first because a contained box also overlaps. The test is one-sided: a
// larger b that encloses a gives 0, not -1. The small margin makes boxes that share a face give 0
// as long as the coordinates are small enough for it to register.
int r3dBoxRelation(const r3dBBOX* a, const r3dBBOX* b) {
  if (r3dBoxContainsBox(a, b)) return -1;
  return r3dBoxesOverlapMargin(a, b, 0.00001f) ? 0 : 1;
}

// Bit i means below on axis i and bit i + 3 above it. For the unit box, (-1, 5, 0.5) gives 1 | 16
// = 17. The comparisons are strict, so a point exactly on a face has no bit for it;
// r3dClipSegmentToBox relies on this to finish.
int r3dOutcode3D(const r3dV* p, const r3dBBOX* box) {
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (axis(*p, i) < axis(box->min, i)) code |= 1 << i;
    if (axis(*p, i) > axis(box->max, i)) code |= 8 << i;
  }
  return code;
}

void r3dBoxCorners(const r3dBBOX* box, r3dV out[8]) {
  const r3dV& a = box->min;
  const r3dV& b = box->max;
  // The corner table in r3dBoxFace indexes this order, so the two must change together.
  const r3dV corners[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                           {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
  std::memcpy(out, corners, sizeof corners);
}

void r3dBoxFaceNormal(int kind, r3dV* out) {
  if (validKind(kind)) *out = r3dBoxOutwardNormals[kind];
}

// The maximum corner lies on all three maximum faces (1, 2, 5) and the minimum corner on the other
// three, so one of the two always supplies a point of the plane.
void r3dBoxFacePoint(const r3dBBOX* box, int kind, r3dV* out) {
  if (!validKind(kind)) return;
  *out = kind == 1 || kind == 2 || kind == 5 ? box->max : box->min;
}

void r3dBoxFace(const r3dBBOX* box, int kind, r3dPOLY* out) {
  // Corners of each face, counter-clockwise seen from outside.
  static const int kFaceCorners[kR3dBoxFaces][4] = {{0, 3, 2, 1}, {1, 2, 6, 5}, {4, 5, 6, 7},
                                                    {0, 4, 7, 3}, {1, 5, 4, 0}, {3, 7, 6, 2}};
  out->count = 4;
  if (!validKind(kind)) return;
  r3dV c[8];
  r3dBoxCorners(box, c);
  for (int i = 0; i < 4; ++i) out->v[i] = c[kFaceCorners[kind][i]];
}

void r3dBoxToFaces(const r3dBBOX* box, r3dFACESET* out) {
  for (int k = 0; k < kR3dBoxFaces; ++k) r3dBoxFace(box, k, &out->face[k]);
}

void r3dBoxFaceInward(const r3dBBOX* box, int kind, r3dPOLY* out) {
  r3dPOLY f;
  r3dBoxFace(box, kind, &f);
  out->count = 4;
  // For such a kind r3dBoxFace has put no vertices into f, so there is nothing to reverse.
  if (!validKind(kind)) return;
  for (int i = 0; i < 4; ++i) out->v[i] = f.v[3 - i];
}

void r3dBoxToFacesInward(const r3dBBOX* box, r3dFACESET* out) {
  for (int k = 0; k < kR3dBoxFaces; ++k) r3dBoxFaceInward(box, k, &out->face[k]);
}

// Tests just the two axes that span the face; the caller must pass a point already on the face's
// plane. Because of the slack a point on a shared edge belongs to both faces, and callers that
// loop over the kinds report the lower one.
int r3dBoxFaceContains(const r3dBBOX* box, int kind, const r3dV* p) {
  if (!validKind(kind)) return 0;
  static const int kAxes[kR3dBoxFaces][2] = {{0, 1}, {1, 2}, {0, 1}, {1, 2}, {0, 2}, {0, 2}};
  for (int i : kAxes[kind]) {
    float c = axis(*p, i);
    if (!(c > axis(box->min, i) - 1e-6f && c < axis(box->max, i) + 1e-6f)) return 0;
  }
  return 1;
}

namespace {

// Returns 1 in every case so that callers can return its result directly. The distance is measured
// between the points and so does not depend on the length of the ray's direction.
int writeBoxHit(const r3dV& origin, const r3dV& hit, int k, r3dV* point, float* distance, int* kind) {
  if (point) *point = hit;
  if (distance) *distance = length(sub(hit, origin));
  if (kind) *kind = k;
  return 1;
}

}  // namespace

int r3dRayBoxHit(const r3dV* origin, const r3dV* dir, const r3dBBOX* box, r3dV* point, float* distance, int* kind) {
  r3dFACESET faces;
  // The point test has slack, so an origin up to about 0.0001 outside still gets the inward faces.
  if (r3dIsPointInBox(origin, box))
    r3dBoxToFacesInward(box, &faces);
  else
    r3dBoxToFaces(box, &faces);
  for (int k = 0; k < kR3dBoxFaces; ++k) {
    r3dV hit;
    if (r3dRayPolygonPlaneFront(origin, dir, &faces.face[k], &hit) && r3dBoxFaceContains(box, k, &hit))
      return writeBoxHit(*origin, hit, k, point, distance, kind);
  }
  return 0;
}

int r3dRayBoxEntry(const r3dV* origin, const r3dV* dir, const r3dBBOX* box, float maxDistance, r3dV* point,
                   float* distance, int* kind) {
  if (r3dIsPointInBox(origin, box)) return 2;
  for (int k = 0; k < kR3dBoxFaces; ++k) {
    const r3dV& n = r3dBoxOutwardNormals[k];
    // Skips faces the ray runs along or leaves through. For the direction (1, 0, 0) only kind 3
    // remains, whose normal (-1, 0, 0) gives -1. The threshold applies to the direction as passed,
    // which is not normalized here.
    if (dot(n, *dir) > -1e-6f) continue;
    r3dV facePoint, hit;
    r3dBoxFacePoint(box, k, &facePoint);
    if (!r3dRayPlaneFront(origin, dir, &facePoint, &n, &hit, nullptr)) continue;
    // Giving up at once is right because the ray is inside the box only after crossing every plane
    // that faces it. With planes crossed at 4 and 12 the entry is no nearer than 12, so a limit of
    // 10 rules it out whichever face comes first.
    if (length(sub(hit, *origin)) > maxDistance) return 0;
    if (r3dBoxFaceContains(box, k, &hit)) return writeBoxHit(*origin, hit, k, point, distance, kind);
  }
  return 0;
}

int r3dRayBoxExit(const r3dV* origin, const r3dV* dir, const r3dBBOX* box, r3dV* point, float* distance, int* kind) {
  if (!r3dIsPointInBox(origin, box)) return 2;
  for (int k = 0; k < kR3dBoxFaces; ++k) {
    // The inward normals select the planes the ray leaves through; the rectangle test below then
    // picks the face where it actually exits.
    const r3dV& n = r3dBoxInwardNormals[k];
    if (dot(n, *dir) > -1e-6f) continue;
    r3dV facePoint, hit;
    r3dBoxFacePoint(box, k, &facePoint);
    if (!r3dRayPlaneFront(origin, dir, &facePoint, &n, &hit, nullptr)) continue;
    if (r3dBoxFaceContains(box, k, &hit)) return writeBoxHit(*origin, hit, k, point, distance, kind);
  }
  return 0;
}

int r3dClipSegmentToBox(const r3dV* p, const r3dV* q, const r3dBBOX* box, r3dV* p2, r3dV* q2) {
  r3dBBOX b;
  // Orders the corners, so a box with swapped limits clips the same way.
  r3dBoxFromCorners(&box->min, &box->max, &b);
  *p2 = *p;
  *q2 = *q;
  // Moves the end onto the face of its first set bit, toward the other end.
  auto move = [&b](r3dV* end, const r3dV& other, int code) {
    // The lowest set bit names the face: 16 is bit 4, which is axis 1 (y) on the maximum side.
    int bit = 0;
    while (!(code & (1 << bit))) ++bit;
    int i = bit % 3;
    float value = bit < 3 ? axis(b.min, i) : axis(b.max, i);
    // The divisor is not zero: the other end is not beyond the same face, or the shared-bit tests
    // below would have returned already.
    float f = (value - axis(*end, i)) / (axis(other, i) - axis(*end, i));
    *end = addScaled(*end, sub(other, *end), f);
    // Storing the exact value clears the bit; a rounded result just outside would set it again in
    // the next outcode.
    axis(*end, i) = value;
  };
  int cp = r3dOutcode3D(p2, &b), cq = r3dOutcode3D(q2, &b);
  for (int round = 0; (cp | cq) && round < 1000; ++round) {
    // A shared bit puts both ends beyond the same face, so no part can be inside.
    if (cp & cq) return 0;
    if (cp) {
      move(p2, *q2, cp);
      cp = r3dOutcode3D(p2, &b);
      if (cp & cq) return 0;
    }
    if (cq) {
      move(q2, *p2, cq);
      cq = r3dOutcode3D(q2, &b);
    }
  }
  return 1;
}

namespace {

// The dominant normal axis becomes the second coordinate: x gives (z, x, y),
// z gives (y, z, x).
r3dV permute(const r3dV& v, int dominant) {
  // Both reorderings are cyclic, so they keep handedness and the polygon's winding.
  if (dominant == 0) return {v.z, v.x, v.y};
  if (dominant == 2) return {v.y, v.z, v.x};
  return v;
}

}  // namespace

// Looks along the dominant normal axis, clips the polygon's footprint to the box's rectangle, and
// compares the plane's height at each remaining corner with the box's range on that axis. Choosing
// the largest component keeps the plane well away from vertical, so the heights can be solved for.
int r3dPolygonBoxRelation(const r3dPOLY* poly, const r3dBBOX* box, const r3dV* normal) {
  float ax = std::fabs(normal->x), ay = std::fabs(normal->y), az = std::fabs(normal->z);
  int dominant;
  if (ax >= ay && ax >= az)
    dominant = 0;
  else if (ay >= ax && ay >= az)
    dominant = 1;
  else if (az >= ax && az >= ay)
    dominant = 2;
  else
    return 0;  // non-finite normal

  r3dPOLY p;
  p.count = countOf(*poly);
  for (int i = 0; i < p.count; ++i) p.v[i] = permute(poly->v[i], dominant);
  r3dV lo = permute(box->min, dominant), hi = permute(box->max, dominant);
  r3dV n = permute(*normal, dominant);

  const r2dPOLY outline = {4, {{lo.x, lo.z}, {hi.x, lo.z}, {hi.x, hi.z}, {lo.x, hi.z}}};
  r2dPOLY footprint, clipped;
  r3dPolyToPoly2DXZ(&p, &footprint);
  int code = r3dClipPoly2DToOutline(&footprint, &outline, &clipped);
  if (code == 1) return 1;
  bool cut = code != -1;

  bool below = false, within = false, above = false;
  for (int i = 0; i < clipped.count; ++i) {
    const r3dV at = {clipped.v[i].x, 0.0f, clipped.v[i].y};
    r3dV onPlane;
    if (!r3dVerticalLinePlane(&at, &p.v[0], &n, &onPlane)) return 0;  // no plane to measure
    if (onPlane.y < lo.y)
      below = true;
    else if (onPlane.y > hi.y)
      above = true;
    else
      within = true;
  }
  // Corners both below and above mean the plane passes through the box even if none is within:
  // heights -1 and 2 against the range 0 to 1 give 0. All within gives -1 only when the footprint
  // was not cut, since a cut part lies outside. All on one side gives 1.
  if (within || below) {
    if (above) return 0;
    if (within) return below || cut ? 0 : -1;
  }
  return 1;
}

int r3dPolygonBoxRelationOwnNormal(const r3dPOLY* poly, const r3dBBOX* box) {
  r3dV n;
  r3dPolygonNormal(poly, &n);
  return r3dPolygonBoxRelation(poly, box, &n);
}

int r3dPolygonFootprintVsBox(const r3dPOLY* poly, const r3dBBOX* box, const r3dV* normal) {
  const r2dPOLY outline = {
      4, {{box->max.x, box->min.z}, {box->max.x, box->max.z}, {box->min.x, box->max.z}, {box->min.x, box->min.z}}};
  r2dPOLY footprint;
  r3dPolyToPoly2DXZ(poly, &footprint);
  // An almost vertical polygon has a footprint that collapses to a line, which an area clip would
  // report as nothing left, so it is clipped as a segment instead. Both clippers use the same
  // result codes.
  if (std::fabs(normal->y) > 0.00001f) {
    r2dPOLY clipped;
    return r3dClipPoly2DToOutline(&footprint, &outline, &clipped);
  }
  r2dV a = {0.0f, 0.0f}, b = a;
  r3dPoly2DDiameter(&footprint, &a, &b);
  r2dV a2, b2;
  return r3dClipSegmentToRect2D(&a, &b, &outline, &a2, &b2);
}
