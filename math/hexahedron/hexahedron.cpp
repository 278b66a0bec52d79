/*
 * Collects the points that outline the overlap of two hexahedra. Each triangle of one is cut
 * against each triangle of the other, and the crossing points are sorted so that near ones become
 * neighbours and can be merged. Corners lying inside the other solid are appended after the merge,
 * so a corner may repeat a crossing point.
 */
#include "math/hexahedron/hexahedron.h"

#include <algorithm>
#include <cmath>

#include "math/hexahedron/tolerance.h"
#include "math/hexahedron/triangle_intersection.h"
#include "math/types/plane.h"
#include "math/types/vector_ops.h"

namespace math {

// The face order matters: faces at even positions hold corner 0 but not 6, those at odd positions
// hold 6 but not 0. cornersInsideHexahedron picks its reference corner by this.
const std::uint8_t kHexahedronTriangles[12][3] = {
    {0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
    {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4}, {1, 2, 6}, {1, 6, 5},
};

namespace {

// The merge sorts on a strict weak order: x and y snapped to cells of the
// tolerance, then z, each exact, with NaN after every number. Nearby points
// land next to each other for the merge that follows.
struct SnappedKey {
  double x, y, z;
};

SnappedKey snap(const Vector4& p, float tol) {
  if (!(tol > 0.0f) || !std::isfinite(tol)) return {p.x, p.y, p.z};
  // With tol 0.5, x values 1.2 and 1.4 both fall in cell 2, so y and then z decide their order.
  return {std::floor(static_cast<double>(p.x) / tol), std::floor(static_cast<double>(p.y) / tol), p.z};
}

bool totalLess(double a, double b) {
  // With a plain < a NaN would tie with every number, which breaks the ordering std::sort
  // requires.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

bool keyLess(const SnappedKey& a, const SnappedKey& b) {
  if (totalLess(a.x, b.x)) return true;
  if (totalLess(b.x, a.x)) return false;
  if (totalLess(a.y, b.y)) return true;
  if (totalLess(b.y, a.y)) return false;
  return totalLess(a.z, b.z);
}

void sortSnapped(Vector4* first, Vector4* last, float tol) {
  std::sort(first, last, [tol](const Vector4& p, const Vector4& q) { return keyLess(snap(p, tol), snap(q, tol)); });
}

bool degenerate(const Vector4& a, const Vector4& b, const Vector4& c) {
  if (equal3Exact(a, b) || equal3Exact(b, c) || equal3Exact(a, c)) return true;
  Vector4 n = detail::cross3(detail::sub(b, a), detail::sub(c, a));
  // A zero cross product also catches three distinct corners on one line, which have no normal.
  return n.x == 0.0f && n.y == 0.0f && n.z == 0.0f;
}

}  // namespace

void cornersInsideHexahedron(const Vector4 a[8], const Vector4 b[8], std::span<Vector4> out,
                             std::uint32_t& count) {
  Vector4 origin[6], normal[6];
  int planes = 0;
  for (int j = 0; j < 6; ++j) {
    const std::uint8_t* tri = kHexahedronTriangles[2 * j];
    const Vector4 &p = b[tri[0]], &q = b[tri[1]], &r = b[tri[2]];
    if (degenerate(p, q, r)) continue;
    Plane plane;
    planeFromTriangle(plane, p, q, r);
    // A corner off this face tells which side is inside.
    const Vector4& reference = b[(j % 2 == 0) ? 6 : 0];
    Vector4 n = detail::point(plane.normal);
    Vector4 o = detail::point(plane.point);
    // The table's windings do not all face the same way, so the normal is turned inward here.
    if (detail::dot3(n, detail::sub(reference, o)) < 0.0f) n = detail::scale(n, -1.0f);
    origin[planes] = o;
    normal[planes] = n;
    ++planes;
  }
  // Fewer than four half-spaces cannot bound a volume, and corners far away would pass as inside.
  if (planes < 4) return;
  for (int k = 0; k < 8; ++k) {
    bool inside = true;
    for (int j = 0; j < planes && inside; ++j) inside = detail::dot3(normal[j], detail::sub(a[k], origin[j])) >= 0.0f;
    if (!inside) continue;
    if (count >= out.size()) return;
    out[count++] = a[k];
  }
}

std::uint32_t hexahedronIntersectionPoints(const Vector4 a[8], const Vector4 b[8],
                                           std::span<Vector4, kHexahedronOverlapCapacity> out, float tol) {
  std::uint32_t count = 0;
  for (const auto& ta : kHexahedronTriangles) {
    const Vector4 triA[3] = {a[ta[0]], a[ta[1]], a[ta[2]]};
    for (const auto& tb : kHexahedronTriangles) {
      const Vector4 triB[3] = {b[tb[0]], b[tb[1]], b[tb[2]]};
      // No room check is needed: 144 pairs leave at most 288 points, and the 16 corners fill the
      // remaining capacity.
      if (triangleTriangleSegment(triA, triB, out.data() + count, tol)) count += 2;
    }
  }
  Vector4* first = out.data();
  sortSnapped(first, first + count, tol);
  count = static_cast<std::uint32_t>(uniqueWithinTolerance(first, first + count, tol) - first);
  cornersInsideHexahedron(a, b, out, count);
  cornersInsideHexahedron(b, a, out, count);
  return count;
}

}  // namespace math
