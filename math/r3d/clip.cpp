/*
 * Clips polygons and segments against lines, convex outlines, rectangles and coordinate planes.
 * Polygon clips gather their vertices in a Ring, which guards the record's capacity, and store
 * them only on success, so source and destination may coincide. Rectangle clipping first ORs the
 * outcodes of the vertices and then runs one clipAxis pass for each side that some vertex lies
 * beyond. Segment clipping moves one end at a time onto a side and recomputes its outcode until
 * both are zero or share a side. The 2D and 3D variants share templates through small overloads
 * for coordinates and depth.
 */
#include "math/r3d/clip.h"

#include <bit>
#include <cmath>

#include "core/vel/trace.h"
#include "math/r3d/detail.h"
#include "math/r3d/intersect.h"
#include "math/r3d/polygon.h"

using namespace r3d::detail;

namespace {

// These are the public return values; callers elsewhere compare with the plain numbers 1 and -1,
// so they must not change.
constexpr int kCut = 0;
constexpr int kUntouched = -1;
constexpr int kNothingLeft = 1;

// Collects a clip result; refuses the vertex that would not fit the record.
template <typename V>
struct Ring {
  V v[kR3dPolyCapacity];
  int n = 0;
  // Once set it stays set, and the clippers that can overflow turn it into kNothingLeft instead of
  // storing a truncated polygon.
  bool overflow = false;

  void push(const V& p) {
    if (n == kR3dPolyCapacity) {
      if (!overflow) vel::tracef("error in r3d: clipped polygon exceeds %d vertices", kR3dPolyCapacity);
      overflow = true;
      return;
    }
    v[n++] = p;
  }
  // Skips a point equal to the last one within 1e-6 on every axis.
  void pushDistinct(const V& p) {
    // Compares only with the previous vertex; a last vertex equal to the first is left for the
    // caller to handle.
    if (n > 0 && near(v[n - 1], p)) return;
    push(p);
  }
  static bool near(const r2dV& a, const r2dV& b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f;
  }
  static bool near(const r3dV& a, const r3dV& b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
  }
  template <typename Poly>
  void store(Poly* dst) const {
    for (int i = 0; i < n; ++i) dst->v[i] = v[i];
    dst->count = n;
  }
};

float coord(const r2dV& p, int axis) { return axis == 0 ? p.x : p.y; }
float coord(const r3dV& p, int axis) { return (&p.x)[axis]; }
void setCoord(r2dV& p, int axis, float value) { (axis == 0 ? p.x : p.y) = value; }
void setCoord(r3dV& p, int axis, float value) { (&p.x)[axis] = value; }

r2dV lerp(const r2dV& a, const r2dV& b, float f) { return add(a, scale(sub(b, a), f)); }
r3dV lerp(const r3dV& a, const r3dV& b, float f) { return addScaled(a, sub(b, a), f); }

// One Sutherland-Hodgman pass against coordinate axis = value; keepAbove keeps
// the larger side. Sets cut when an edge crossed the plane.
template <typename V>
void clipAxis(const V* src, int n, int axis, float value, bool keepAbove, Ring<V>* out, bool* cut) {
  // A vertex exactly on the plane is kept for either side.
  auto keep = [&](const V& p) { return keepAbove ? coord(p, axis) >= value : coord(p, axis) <= value; };
  for (int i = 0; i < n; ++i) {
    const V& cur = src[i];
    const V& next = src[(i + 1) % n];
    if (keep(cur)) out->pushDistinct(cur);
    if (keep(cur) != keep(next)) {
      // One end is kept and the other is not, so the coordinates differ and the divisor is not
      // zero. For y >= 1 the edge from y = 0 to y = 2 gives f = 0.5.
      float f = (value - coord(cur, axis)) / (coord(next, axis) - coord(cur, axis));
      V p = lerp(cur, next, f);
      // Removes the rounding of the interpolation, so the new vertex lies exactly on the plane for
      // later tests.
      setCoord(p, axis, value);
      // When the kept end already lies on the plane, the crossing equals it and is dropped as a
      // duplicate, yet the pass still counts as a cut.
      out->pushDistinct(p);
      *cut = true;
    }
  }
}

int planeClip(const r3dPOLY& src, int axis, float value, bool keepAbove, r3dPOLY* dst) {
  Ring<r3dV> out;
  bool cut = false;
  clipAxis(src.v, countOf(src), axis, value, keepAbove, &out, &cut);
  if (out.overflow || out.n < 3) return kNothingLeft;
  out.store(dst);
  return cut ? kCut : kUntouched;
}

// -1 is left of A to B, 1 right and 0 on the line. The cross product grows with the length of AB,
// so 1e-6 limits an area and not a distance. For A (0, 0), B (2, 0) and v (1, 3) it is 6, giving
// -1.
int lineCode(const r2dV& a, const r2dV& b, const r2dV& v, float* c) {
  *c = cross(sub(b, a), sub(v, a));
  return *c > 1e-6f ? -1 : *c < -1e-6f ? 1 : 0;
}

}  // namespace

int r3dClipPoly2DByLine(const r2dV* a, const r2dV* b, const r2dPOLY* src, r2dPOLY* dst) {
  int n = countOf(*src);
  int code[kR3dPolyCapacity];
  float c[kR3dPolyCapacity];
  int left = 0, right = 0;
  for (int i = 0; i < n; ++i) {
    code[i] = lineCode(*a, *b, src->v[i], &c[i]);
    left += code[i] == -1;
    right += code[i] == 1;
  }
  // Also covers a source with no vertices, which keeps code[n - 1] below within the array, and a
  // polygon lying wholly on the line.
  if (left == 0) return kNothingLeft;
  if (right == 0) {
    r3dPoly2DCopy(dst, src);
    return kUntouched;
  }
  Ring<r2dV> out;
  // The crossing of edge i-1 to i with the line; the interpolation of the two
  // cross products stands in should the lines be reported parallel.
  auto crossing = [&](int i, int j) {
    // The two cross products have opposite signs, so the divisor is not zero: 6 and -2 give the
    // fraction 0.75.
    r2dV p = lerp(src->v[i], src->v[j], c[i] / (c[i] - c[j]));
    r3dLineIntersect2D(a, b, &src->v[i], &src->v[j], &p);
    out.push(p);
  };
  // Vertex 0 goes out first, the loop then handles the edges ending at vertices 1 to n - 1, and
  // the closing edge follows last, which preserves the winding.
  if (code[0] != 1) out.push(src->v[0]);
  for (int i = 1; i < n; ++i) {
    int p = code[i - 1], s = code[i];
    if (s != 1) {
      // A previous vertex on the line was pushed itself, so only one strictly to the right needs a
      // crossing.
      if (s == -1 && p == 1) crossing(i - 1, i);
      out.push(src->v[i]);
    } else if (p == -1) {
      crossing(i - 1, i);
    }
  }
  // The product is -1 only when the ends lie strictly on opposite sides; an end on the line makes
  // it 0.
  if (code[n - 1] * code[0] == -1) crossing(n - 1, 0);
  if (out.overflow) return kNothingLeft;
  out.store(dst);
  return kCut;
}

// Feeds the result of each clip edge into the next. The destination is written only at the end, so
// it may also be the clip polygon, and it stays untouched when nothing remains.
int r3dClipPoly2DByConvex(const r2dPOLY* src, const r2dPOLY* clip, r2dPOLY* dst) {
  r2dPOLY work;
  r3dPoly2DCopy(&work, src);
  r2dPOLY out;
  r3dPoly2DCopy(&out, src);
  int m = countOf(*clip);
  int result = kUntouched;
  for (int i = 0; i < m; ++i) {
    int step = r3dClipPoly2DByLine(&clip->v[i], &clip->v[(i + 1) % m], &work, &out);
    if (step == kNothingLeft) return kNothingLeft;
    if (step == kCut) result = kCut;
    r3dPoly2DCopy(&work, &out);
  }
  // r3dClipPoly2DByLine pushes crossings without comparing them with their neighbours, so repeated
  // vertices are removed once here.
  if (!r3dPoly2DRemoveDuplicates(&out)) return kNothingLeft;
  r3dPoly2DCopy(dst, &out);
  return result;
}

// Clipping a convex source gives a convex result, so the mean of three of its vertices still lies
// within it.
int r3dClipPoly2DByConvexCentroid(const r2dPOLY* src, const r2dPOLY* clip, r2dV* centre) {
  r2dPOLY out;
  if (r3dClipPoly2DByConvex(src, clip, &out) == kNothingLeft) return 0;
  *centre = scale(add(add(out.v[0], out.v[1]), out.v[2]), 1.0f / 3.0f);
  return 1;
}

int r3dClipPolyAboveZ(float z, const r3dPOLY* src, r3dPOLY* dst) { return planeClip(*src, 2, z, true, dst); }
int r3dClipPolyBelowZ(float z, const r3dPOLY* src, r3dPOLY* dst) { return planeClip(*src, 2, z, false, dst); }
int r3dClipPolyAboveZAlt(int, float z, const r3dPOLY* src, r3dPOLY* dst) { return r3dClipPolyAboveZ(z, src, dst); }

int r3dClipPolyY(int keepAbove, float y, const r3dPOLY* src, r3dPOLY* dst) {
  return planeClip(*src, 1, y, keepAbove != 0, dst);
}

// A point exactly on a side gets no bit for it, which lets an end moved onto that side count as
// inside. Against the square from 0 to 1, (-1, 2) gives 1 | 2 = 3.
int r3dOutcode2D(const r2dV* p, const r3dRECT* r) {
  int code = 0;
  if (p->x < r->x1) code |= kR3dBelowX1;
  if (p->y < r->y1) code |= kR3dBelowY1;
  if (p->x > r->x2) code |= kR3dAboveX2;
  if (p->y > r->y2) code |= kR3dAboveY2;
  return code;
}

// Reads only V0 and V2, which may be either pair of opposite corners in any order.
void r3dRectFromOutline(const r2dPOLY* outline, r3dRECT* rect) {
  const r2dV& a = outline->v[0];
  const r2dV& c = outline->v[2];
  *rect = {std::fmin(a.x, c.x), std::fmin(a.y, c.y), std::fmax(a.x, c.x), std::fmax(a.y, c.y)};
}

int r3dRectClipCodes(const r2dPOLY* poly, const r3dRECT* rect, int* bits, int* passes) {
  int code = 0;
  int n = countOf(*poly);
  // Collects the sides over all vertices: codes 1 and 12 give 13, hence three passes.
  for (int i = 0; i < n; ++i) code |= r3dOutcode2D(&poly->v[i], rect);
  *bits = code;
  *passes = std::popcount(static_cast<unsigned>(code));
  return code ? 0 : -1;
}

int r3dOutlineClipCodes(const r2dPOLY* poly, const r2dPOLY* outline, int* bits, int* passes) {
  r3dRECT rect;
  r3dRectFromOutline(outline, &rect);
  return r3dRectClipCodes(poly, &rect, bits, passes);
}

int r3dClipPoly2DRectPasses(const r3dRECT* rect, const r2dPOLY* src, r2dPOLY* dst, int bits, int passes) {
  bits &= kR3dBelowX1 | kR3dAboveY2 | kR3dAboveX2 | kR3dBelowY1;
  // A pass count that does not match the known bits is refused before any clipping.
  if (passes != std::popcount(static_cast<unsigned>(bits))) return kNothingLeft;
  struct Pass {
    int bit, axis;
    bool keepAbove;
    float value;
  };
  const Pass order[4] = {{kR3dBelowX1, 0, true, rect->x1},
                         {kR3dBelowY1, 1, true, rect->y1},
                         {kR3dAboveX2, 0, false, rect->x2},
                         {kR3dAboveY2, 1, false, rect->y2}};
  Ring<r2dV> ring;
  ring.n = countOf(*src);
  for (int i = 0; i < ring.n; ++i) ring.v[i] = src->v[i];
  bool cut = false;
  for (const Pass& p : order) {
    if (!(bits & p.bit)) continue;
    // Each pass needs a fresh ring, because clipAxis reads its source while it writes the result.
    Ring<r2dV> next;
    clipAxis(ring.v, ring.n, p.axis, p.value, p.keepAbove, &next, &cut);
    if (next.overflow || next.n < 3) return kNothingLeft;
    ring = next;
  }
  // pushDistinct never compares the last vertex with the first, so a repeat across the closing
  // edge is dropped here, before the final count check.
  if (ring.n > 0 && Ring<r2dV>::near(ring.v[ring.n - 1], ring.v[0])) --ring.n;
  if (ring.n < 3) return kNothingLeft;
  ring.store(dst);
  return cut ? kCut : kUntouched;
}

int r3dClipPoly2DToRect(const r2dPOLY* src, const r3dRECT* rect, r2dPOLY* dst) {
  int bits, passes;
  if (r3dRectClipCodes(src, rect, &bits, &passes) == -1) {
    r3dPoly2DCopy(dst, src);
    return kUntouched;
  }
  return r3dClipPoly2DRectPasses(rect, src, dst, bits, passes);
}

int r3dClipPoly2DToOutline(const r2dPOLY* src, const r2dPOLY* outline, r2dPOLY* dst) {
  r3dRECT rect;
  r3dRectFromOutline(outline, &rect);
  return r3dClipPoly2DToRect(src, &rect, dst);
}

namespace {

// Moves the end onto the first side its code names (order 1, 8, 4, 2), along
// the segment toward the other end; returns the fraction moved.
template <typename V>
float moveEnd(V* end, const V& other, int code, const r3dRECT& r) {
  int axis;
  float value;
  if (code & kR3dBelowX1) {
    axis = 0;
    value = r.x1;
  } else if (code & kR3dBelowY1) {
    axis = 1;
    value = r.y1;
  } else if (code & kR3dAboveX2) {
    axis = 0;
    value = r.x2;
  } else {
    axis = 1;
    value = r.y2;
  }
  // Callers have already returned if both ends share a side, so the coordinates differ on this
  // axis.
  float f = (value - coord(*end, axis)) / (coord(other, axis) - coord(*end, axis));
  float u = end->x + (other.x - end->x) * f;
  float v = end->y + (other.y - end->y) * f;
  end->x = u;
  end->y = v;
  setCoord(*end, axis, value);
  return f;
}

// Under perspective projection 1/z, not z, is linear across the screen. Halfway between depths 2
// and 4 it is 0.375, which gives about 2.67 and not 3. Neither depth may be zero.
void moveDepth(r3dV* end, const r3dV& other, float f) { end->z = 1.0f / (1.0f / end->z + (1.0f / other.z - 1.0f / end->z) * f); }
// Points without depth need no step, but the shared template calls this for both types.
void moveDepth(r2dV*, const r2dV&, float) {}

int code2(const r2dV& p, const r3dRECT& r) { return r3dOutcode2D(&p, &r); }
int code2(const r3dV& p, const r3dRECT& r) {
  r2dV q = {p.x, p.y};
  return r3dOutcode2D(&q, &r);
}

template <typename V>
int clipSegment(const V& p, const V& q, const r2dPOLY& outline, V* p2, V* q2) {
  r3dRECT r;
  r3dRectFromOutline(&outline, &r);
  *p2 = p;
  *q2 = q;
  int cp = code2(*p2, r), cq = code2(*q2, r);
  bool clipped = false;
  // Each round puts an end exactly onto a side; rounding cannot keep it going long.
  for (int round = 0; cp | cq; ++round) {
    if ((cp & cq) || round == 8) return 1;
    if (cp) {
      // moveEnd leaves z alone, so moveDepth still sees the old depth together with the fraction.
      moveDepth(p2, *q2, moveEnd(p2, *q2, cp, r));
      cp = code2(*p2, r);
      // Moving an end can show that the segment passes a corner. With the square from 0 to 1, (-1,
      // 0.5) to (0.5, 3) moves its first end to about (0, 2.17); both ends are then above y2 and
      // nothing is inside.
      if (cp & cq) return 1;
    }
    if (cq) {
      moveDepth(q2, *p2, moveEnd(q2, *p2, cq, r));
      cq = code2(*q2, r);
    }
    clipped = true;
  }
  return clipped ? 0 : -1;
}

}  // namespace

int r3dClipSegmentToRect2D(const r2dV* p, const r2dV* q, const r2dPOLY* outline, r2dV* p2, r2dV* q2) {
  return clipSegment(*p, *q, *outline, p2, q2);
}

int r3dClipScreenSegmentToRect(const r3dV* p, const r3dV* q, const r2dPOLY* outline, r3dV* p2, r3dV* q2) {
  return clipSegment(*p, *q, *outline, p2, q2);
}

int r3dClipSegmentZRange(float zlow, float zhigh, r3dV* p, r3dV* q) {
  if (p->z > q->z) {
    r3dV t = *p;
    *p = *q;
    *q = t;
  }
  if (q->z < zlow) return 1;
  bool moved = false;
  if (p->z < zlow) {
    // Here p->z < zlow <= q->z, so the divisor is positive: zlow 1 between depths 0 and 4 gives f
    // = 0.25.
    float f = (zlow - p->z) / (q->z - p->z);
    *p = lerp(*p, *q, f);
    p->z = zlow;
    moved = true;
  }
  // The upper limit only rejects and never shortens the segment; by now the ends may have been
  // swapped and p moved, even though the result is 1.
  if (q->z > zhigh) return 1;
  return moved ? 0 : -1;
}

int r3dBeyondY(int flag, float value, const r2dV* p) { return flag ? value > p->y : value < p->y; }

void r3dOrderDescending(float* a, float* b) {
  if (*a < *b) {
    float t = *a;
    *a = *b;
    *b = t;
  }
}
