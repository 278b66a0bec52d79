/*
 * Works on outlines held as a count and a fixed array of vertices: copying, projecting, measuring,
 * reversing and testing them. Loops over a record take their limit from countOf, and indices wrap
 * modulo n where the closing edge matters. The 2D and 3D versions share templates where only the
 * vertex type differs. Areas and centroids of records split the outline into a fan of triangles
 * around vertex 0, while the plain 2D point lists use the shoelace sum. Winding checks rely on
 * r3dOrient2D, where 1 means clockwise.
 */
#include "math/r3d/polygon.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "datacompile/block/block.h"
#include "math/r3d/angle.h"
#include "math/r3d/intersect.h"
#include "math/r3d/orient.h"
#include "math/r3d/vector.h"
#include "math/r3d/detail.h"

using namespace r3d::detail;

namespace {

// Starting value for the bounds, which therefore hold for coordinates within plus or minus this
// value.
constexpr float kFar = 2000000.0f;
constexpr float kDuplicateTolerance = 0.01f;

r3dV fanCross(const r3dPOLY& p, int i) { return cross(sub(p.v[i], p.v[0]), sub(p.v[i + 1], p.v[0])); }
float fanCross(const r2dPOLY& p, int i) { return cross(sub(p.v[i], p.v[0]), sub(p.v[i + 1], p.v[0])); }

// Reverses to V2, V1, V0, Vn-1, ..., V3: new vertex i is old vertex (2 - i) mod n.
template <typename Poly>
void reverseRing(Poly* poly) {
  int n = countOf(*poly);
  if (n < 3) return;
  using V = std::remove_reference_t<decltype(poly->v[0])>;
  // The copy takes all kR3dPolyCapacity slots whatever the count, so poly must be a full record
  // and not a short block from r3dPolyDuplicate or r3dPoly2DDuplicate.
  V old[kR3dPolyCapacity];
  std::memcpy(old, poly->v, sizeof old);
  // The remainder of a negative number is negative in C++, hence the added n. With n = 5, i = 3
  // gives -1 and then 4, so the order is 2, 1, 0, 4, 3. V1 keeps its place, so the first corner
  // has the same three vertices with its turn reversed.
  for (int i = 0; i < n; ++i) poly->v[i] = old[((2 - i) % n + n) % n];
}

template <typename Poly, typename Equal>
int removeDuplicates(Poly* poly, Equal equal) {
  int n = countOf(*poly);
  int i = 0;
  while (i < n) {
    // The last vertex is compared with the first, so a ring that repeats its start at the end
    // loses the repeat. When all vertices coincide, the one left over equals itself and the count
    // drops to 0.
    if (equal(poly->v[i], poly->v[(i + 1) % n])) {
      // The index stays put after a removal, because the vertex moved into slot i must be compared
      // as well. Of a run of equal vertices the last one survives.
      for (int k = i; k + 1 < n; ++k) poly->v[k] = poly->v[k + 1];
      --n;
    } else {
      ++i;
    }
  }
  poly->count = n;
  return n >= 3;
}

template <typename Poly, typename V>
float diameter(const Poly& poly, V* a, V* b) {
  int n = countOf(poly);
  float best = 0.0f;
  int bi = -1, bj = -1;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      V d = sub(poly.v[i], poly.v[j]);
      float sq = dot(d, d);
      // Squared lengths are compared, so one root at the end is enough. The strict test keeps the
      // first of equal pairs; if no two vertices lie apart, the result is 0 and the outputs stay
      // unwritten.
      if (sq > best) {
        best = sq;
        bi = i;
        bj = j;
      }
    }
  if (a && b && bi >= 0) {
    *a = poly.v[bi];
    *b = poly.v[bj];
  }
  return std::sqrt(best);
}

template <typename Poly>
float perimeter(const Poly& poly) {
  int n = countOf(poly);
  float sum = 0.0f;
  // Includes the closing edge, so two vertices count their distance twice.
  for (int i = 0; i < n; ++i) sum += length(sub(poly.v[(i + 1) % n], poly.v[i]));
  return sum;
}

template <typename Poly>
void* duplicate(const Poly& poly, std::size_t vertexSize) {
  int n = countOf(poly);
  // Three 3D vertices take 4 + 36 = 40 bytes. The vertices follow the count directly, which must
  // match the record's own layout because the block is handed out as a record pointer.
  std::size_t bytes = sizeof(std::int32_t) + vertexSize * static_cast<std::size_t>(n);
  auto* block = static_cast<unsigned char*>(datacompile::allocBlock(bytes));
  if (!block) return nullptr;
  std::int32_t count = n;
  std::memcpy(block, &count, sizeof count);
  std::memcpy(block + sizeof count, poly.v, vertexSize * static_cast<std::size_t>(n));
  return block;
}

}  // namespace

void r3dPolyCopy(r3dPOLY* dst, const r3dPOLY* src) {
  int n = countOf(*src);
  // memmove lets src and dst be the same record. Slots of dst beyond n keep their old contents.
  std::memmove(dst->v, src->v, sizeof(r3dV) * static_cast<std::size_t>(n));
  dst->count = n;
}

void r3dPoly2DCopy(r2dPOLY* dst, const r2dPOLY* src) {
  int n = countOf(*src);
  std::memmove(dst->v, src->v, sizeof(r2dV) * static_cast<std::size_t>(n));
  dst->count = n;
}

void r3dPolyToPoly2DXY(const r3dPOLY* src, r2dPOLY* dst) {
  int n = countOf(*src);
  for (int i = 0; i < n; ++i) dst->v[i] = {src->v[i].x, src->v[i].y};
  dst->count = n;
}

// An outline that is counter-clockwise about +y comes out clockwise in (x, z); the XY and YZ
// projections keep the sense about +z and +x.
void r3dPolyToPoly2DXZ(const r3dPOLY* src, r2dPOLY* dst) {
  int n = countOf(*src);
  for (int i = 0; i < n; ++i) dst->v[i] = {src->v[i].x, src->v[i].z};
  dst->count = n;
}

void r3dPolyToPoly2DYZ(const r3dPOLY* src, r2dPOLY* dst) {
  int n = countOf(*src);
  for (int i = 0; i < n; ++i) dst->v[i] = {src->v[i].y, src->v[i].z};
  dst->count = n;
}

void r3dPoly2DToPolyXY(const r2dPOLY* src, r3dPOLY* dst) {
  int n = countOf(*src);
  for (int i = 0; i < n; ++i) dst->v[i] = {src->v[i].x, src->v[i].y, 0.0f};
  dst->count = n;
}

void r3dPoly2DToPolyXZ(const r2dPOLY* src, r3dPOLY* dst) {
  int n = countOf(*src);
  for (int i = 0; i < n; ++i) dst->v[i] = {src->v[i].x, 0.0f, src->v[i].y};
  dst->count = n;
}

void r3dPoly2DToPolyYZ(const r2dPOLY* src, r3dPOLY* dst) {
  int n = countOf(*src);
  for (int i = 0; i < n; ++i) dst->v[i] = {0.0f, src->v[i].x, src->v[i].y};
  dst->count = n;
}

void r3dPolyTransform(const r3dPOLY* src, r3dPOLY* dst, const r3dMATR* m) {
  int n = countOf(*src);
  for (int i = 0; i < n; ++i) {
    // The vertex is copied first, since with src equal to dst the loop would overwrite x before y
    // and z are worked out. The fourth matrix column is not used.
    r3dV p = src->v[i];
    for (int c = 0; c < 3; ++c)
      (&dst->v[i].x)[c] = p.x * m->m[0][c] + p.y * m->m[1][c] + p.z * m->m[2][c] + m->m[3][c];
  }
  dst->count = n;
}

// Swapping the coordinates mirrors the outline, so its winding is reversed as well.
void r3dPoly2DSwapXY(r2dPOLY* poly) {
  int n = countOf(*poly);
  for (int i = 0; i < n; ++i) poly->v[i] = {poly->v[i].y, poly->v[i].x};
}

r3dPOLY* r3dPolyDuplicate(const r3dPOLY* poly) { return static_cast<r3dPOLY*>(duplicate(*poly, sizeof(r3dV))); }
r2dPOLY* r3dPoly2DDuplicate(const r2dPOLY* poly) { return static_cast<r2dPOLY*>(duplicate(*poly, sizeof(r2dV))); }
void r3dPolyFree(r3dPOLY* block) { datacompile::freeBlock(block); }
void r3dPoly2DFree(r2dPOLY* block) { datacompile::freeBlock(block); }

int r3dPolyEqual(const r3dPOLY* a, const r3dPOLY* b, float t) {
  // The stored counts are compared, not the clamped ones. Vertices are then matched by position,
  // so the same ring started at another vertex is unequal.
  if (a->count != b->count) return 0;
  int n = countOf(*a);
  for (int i = 0; i < n; ++i)
    if (!r3dVectorEqual(&a->v[i], &b->v[i], t)) return 0;
  return 1;
}

int r3dPoly2DEqual(const r2dPOLY* a, const r2dPOLY* b, float t) {
  if (a->count != b->count) return 0;
  int n = countOf(*a);
  for (int i = 0; i < n; ++i)
    if (!r3dVector2DEqual(&a->v[i], &b->v[i], t)) return 0;
  return 1;
}

// Reads the first three vertices whatever the count. The length of the result is twice the area of
// their triangle.
void r3dPolygonNormalRaw(const r3dPOLY* poly, r3dV* out) {
  *out = cross(sub(poly->v[1], poly->v[0]), sub(poly->v[2], poly->v[1]));
}

int r3dPolygonNormalChecked(const r3dPOLY* poly, r3dV* out) {
  r3dPolygonNormalRaw(poly, out);
  float l = length(*out);
  // The output already holds the short raw product here, so a caller that gets 0 must not take it
  // for a unit vector.
  if (l < 1e-6f) return 0;
  *out = scale(*out, 1.0f / l);
  return 1;
}

void r3dPolygonNormal(const r3dPOLY* poly, r3dV* out) { r3dPolygonNormalChecked(poly, out); }

int r3dTriangleNormal(const r3dV* p0, const r3dV* p1, const r3dV* p2, r3dV* out) {
  *out = cross(sub(*p1, *p0), sub(*p2, *p1));
  float l = length(*out);
  if (l < 1e-6f) return 0;
  *out = scale(*out, 1.0f / l);
  return 1;
}

int r3dPointOnRay(const r3dV* origin, const r3dV* direction, const r3dV* p, float t) {
  r3dV d = sub(*p, *origin);
  // Near the origin the offset has no useful direction, so distance decides before the angle is
  // taken.
  if (length(d) < t) return 1;
  // The tolerance is on the cosine: t = 1e-6 allows about 0.08 degrees. A point behind the origin
  // has a cosine near -1 and fails for small t.
  return std::fabs(1.0f - r3dVectorCosAngle(&d, direction)) < t;
}

int r3dPointOnRayDefault(const r3dV* origin, const r3dV* direction, const r3dV* p) {
  return r3dPointOnRay(origin, direction, p, 1e-6f);
}

int r3dPolygonNormalRobust(const r3dPOLY* poly, r3dV* out, float t) {
  int n = countOf(*poly);
  if (n < 3) return 0;
  const r3dV& v0 = poly->v[0];
  int b = 1;
  while (b < n && r3dVectorEqual(&poly->v[b], &v0, t)) ++b;
  // All vertices coincide with V0, so there is no first edge.
  if (b == n) return 0;
  r3dV e = sub(poly->v[b], v0);
  for (int j = b + 1; j < n; ++j) {
    // Passes over vertices ahead on the first edge's ray. For (0,0,0), (0,0,0), (1,0,0), (2,0,0),
    // (0,1,0) the edge goes to the third vertex, the fourth is skipped and the fifth gives (0, 0,
    // 1).
    if (r3dPointOnRay(&v0, &e, &poly->v[j], t)) continue;
    r3dV normal = cross(e, sub(poly->v[j], v0));
    float l = length(normal);
    // Vertices on the line but behind V0 pass the ray test and are turned away here, as their
    // product is almost zero.
    if (l >= t) {
      *out = scale(normal, 1.0f / l);
      return 1;
    }
  }
  return 0;
}

int r3dPolygonNormalRobustDefault(const r3dPOLY* poly, r3dV* out) { return r3dPolygonNormalRobust(poly, out, 1e-6f); }

float r3dPolyArea(const r3dPOLY* poly) {
  int n = countOf(*poly);
  float sum = 0.0f;
  // Lengths have no sign, so the sum is the true area for a flat convex outline; at a concave
  // corner overlapping fan triangles add up instead of cancelling.
  for (int i = 1; i + 1 < n; ++i) sum += length(fanCross(*poly, i)) / 2.0f;
  return sum;
}

float r3dPoly2DArea(const r2dPOLY* poly) {
  int n = countOf(*poly);
  float sum = 0.0f;
  for (int i = 1; i + 1 < n; ++i) sum += std::fabs(fanCross(*poly, i)) / 2.0f;
  return sum;
}

namespace {

// Divides by n, so callers rule out n below 1 first.
r2dV meanOf(int n, const r2dV* v) {
  r2dV m = r2dZeroV;
  for (int i = 0; i < n; ++i) m = add(m, v[i]);
  return scale(m, 1.0f / static_cast<float>(n));
}

}  // namespace

// Centred on the vertex mean to keep the products small.
float r3dPoints2DSignedArea(int n, const r2dV* v) {
  if (n < 1) return 0.0f;
  r2dV m = meanOf(n, v);
  float sum = 0.0f;
  // Moving the reference point does not change the sum of a closed ring. The square from (0, 0) to
  // (2, 2) has mean (1, 1) and four products of 2, which gives 8 / 2 = 4.
  for (int i = 0; i < n; ++i) sum += cross(sub(v[i], m), sub(v[(i + 1) % n], m));
  return sum / 2.0f;
}

// Both outputs are required on success. The area is signed, but the sign cancels in the centre, so
// either winding gives the same point.
int r3dPoints2DCentroid(int n, const r2dV* v, r2dV* centre, float* area) {
  if (n <= 0) return 0;
  r2dV m = meanOf(n, v);
  float s = 0.0f, su = 0.0f, sv = 0.0f;
  for (int i = 0; i < n; ++i) {
    const r2dV& a = v[i];
    const r2dV& b = v[(i + 1) % n];
    float c = cross(sub(a, m), sub(b, m));
    s += c;
    // The coordinates are absolute while c is taken about the mean m, so su / s comes to three
    // times the centroid minus m. Adding m once and taking a third gives the centroid: for the 2 x
    // 2 square above, 16 / 8 = 2, plus 1 is 3, a third is 1.
    su += (a.x + b.x) * c;
    sv += (a.y + b.y) * c;
  }
  if (s == 0.0f) return 0;
  constexpr float kThird = 0.33333334f;
  *centre = {(su / s + m.x) * kThird, (sv / s + m.y) * kThird};
  *area = s / 2.0f;
  return 1;
}

void r3dPoly2DCentroid(const r2dPOLY* poly, r2dV* centre, float* area) {
  constexpr float kThird = 0.33333334f;
  int n = countOf(*poly);
  const r2dV* v = poly->v;
  // A triangle's centroid is the plain mean of its corners, so this path needs no division by the
  // area and gives a finite centre even for a flat triangle.
  if (n == 3) {
    *centre = scale(add(add(v[0], v[1]), v[2]), kThird);
    if (area) *area = std::fabs(fanCross(*poly, 1)) / 2.0f;
    return;
  }
  r2dV sum = r2dZeroV;
  float total = 0.0f;
  for (int i = 1; i + 1 < n; ++i) {
    float w = std::fabs(fanCross(*poly, i)) / 2.0f;
    // Each triangle's centroid counts by its area; the division by the total after the loop turns
    // the sum into a weighted mean.
    sum = add(sum, scale(add(add(v[0], v[i]), v[i + 1]), kThird * w));
    total += w;
  }
  *centre = scale(sum, 1.0f / total);
  if (area) *area = total;
}

void r3dRingCentroid(int n, const r3dV* v, r3dV* centre, float* area) {
  constexpr float kThird = 0.33333334f;
  // Captures only the pointer; i must stay below n - 1, because vertex i + 1 is read.
  auto fan = [v](int i) { return cross(sub(v[i], v[0]), sub(v[i + 1], v[0])); };
  if (n == 3) {
    *centre = scale(add(add(v[0], v[1]), v[2]), kThird);
    if (area) *area = length(fan(1)) / 2.0f;
    return;
  }
  r3dV sum = r3dZeroV;
  float total = 0.0f;
  for (int i = 1; i + 1 < n; ++i) {
    float w = length(fan(i)) / 2.0f;
    sum = add(sum, scale(add(add(v[0], v[i]), v[i + 1]), kThird * w));
    total += w;
  }
  *centre = scale(sum, 1.0f / total);
  if (area) *area = total;
}

void r3dPolygonCentroid(const r3dPOLY* poly, r3dV* centre, float* area) {
  r3dRingCentroid(countOf(*poly), poly->v, centre, area);
}

float r3dPolyPerimeter(const r3dPOLY* poly) { return perimeter(*poly); }
float r3dPoly2DPerimeter(const r2dPOLY* poly) { return perimeter(*poly); }
float r3dPolyDiameter(const r3dPOLY* poly, r3dV* a, r3dV* b) { return diameter(*poly, a, b); }
float r3dPoly2DDiameter(const r2dPOLY* poly, r2dV* a, r2dV* b) { return diameter(*poly, a, b); }

void r3dPolyBounds(const r3dPOLY* poly, r3dV* minimum, r3dV* maximum) {
  r3dV lo = {kFar, kFar, kFar};
  r3dV hi = {-kFar, -kFar, -kFar};
  int n = countOf(*poly);
  for (int i = 0; i < n; ++i) {
    const r3dV& p = poly->v[i];
    // fmin and fmax return the other operand when one is not a number, so such coordinates are
    // passed over.
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  *minimum = lo;
  *maximum = hi;
}

void r3dPoly2DBounds(const r2dPOLY* poly, r2dV* minimum, r2dV* maximum) {
  r2dV lo = {kFar, kFar};
  r2dV hi = {-kFar, -kFar};
  int n = countOf(*poly);
  for (int i = 0; i < n; ++i) {
    const r2dV& p = poly->v[i];
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y)};
  }
  *minimum = lo;
  *maximum = hi;
}

int r3dPoly2DReverse(r2dPOLY* poly) {
  reverseRing(poly);
  // Returns the clamped count even below three vertices, where nothing was reversed.
  return countOf(*poly);
}

void r3dPolyReverse(r3dPOLY* poly) { reverseRing(poly); }

int r3dPoly2DMakeCCW(r2dPOLY* poly) {
  if (countOf(*poly) < 3) return 0;
  // Judges the winding by the corner at V1 alone, which settles it for a convex outline. V2, V0,
  // V1 is a cyclic shift of V0, V1, V2 and has the same sign.
  int code = r3dOrient2D(&poly->v[2], &poly->v[0], &poly->v[1], 1e-6f);
  if (code != 1) return code;
  // At least 3 here, so a positive result means the polygon was reversed.
  return r3dPoly2DReverse(poly);
}

int r3dPoly2DIsConvexCCW(const r2dPOLY* poly) {
  constexpr float kTolerance = 0.00001f;
  int n = countOf(*poly);
  if (n <= 2) return 1;
  // Covers the turns at V1 to Vn-2; the one at Vn-1 needs V0 as its next vertex and is tested
  // after the loop. Straight corners are accepted.
  for (int i = 0; i + 2 < n; ++i)
    if (r3dOrient2D(&poly->v[i], &poly->v[i + 1], &poly->v[i + 2], kTolerance) == 1) return 0;
  return r3dOrient2D(&poly->v[n - 2], &poly->v[n - 1], &poly->v[0], kTolerance) != 1;
}

int r3dQuad2DIsSelfIntersecting(const r2dPOLY* poly) {
  if (poly->count != 4) return 0;
  const r2dV* v = poly->v;
  // Only the two pairs of opposite edges are tested. Neighbouring edges share an end, and touching
  // ends count as a crossing.
  return r3dSegmentsIntersect2D(&v[0], &v[1], &v[2], &v[3], nullptr) ||
         r3dSegmentsIntersect2D(&v[3], &v[0], &v[1], &v[2], nullptr);
}

int r3dPoly2DIsSimpleCCW(const r2dPOLY* poly) {
  if (r3dQuad2DIsSelfIntersecting(poly)) return 0;
  int n = countOf(*poly);
  // Two points turn by 180 degrees twice, which would pass for a full turn.
  if (n < 3) return 0;
  float sum = 0.0f;
  // Running from 1 to n visits each corner once, V0 last, without a negative index for the
  // previous vertex.
  for (int i = 1; i <= n; ++i) {
    const r2dV& prev = poly->v[i - 1];
    const r2dV& cur = poly->v[i % n];
    const r2dV& next = poly->v[(i + 1) % n];
    r2dV incoming = sub(cur, prev);
    r2dV outgoing = sub(next, cur);
    sum += r3dVectorAngle2D(&outgoing, &incoming);
  }
  // One full turn is required: a square adds four times 90 degrees, while a pentagram goes round
  // twice and reaches 720. The 0.1 degree margin absorbs rounding in the summed angles.
  return sum > 0.0f && std::fabs(static_cast<double>(sum) - 360.0) < 0.1;
}

// The count is updated even when the result is 0, so a polygon reduced below three vertices stays
// reduced.
int r3dPoly2DRemoveDuplicates(r2dPOLY* poly) {
  return removeDuplicates(poly, [](const r2dV& a, const r2dV& b) { return r3dVector2DEqual(&a, &b, kDuplicateTolerance); });
}

int r3dPolyRemoveDuplicates(r3dPOLY* poly) {
  return removeDuplicates(poly, [](const r3dV& a, const r3dV& b) { return r3dVectorEqual(&a, &b, kDuplicateTolerance); });
}
