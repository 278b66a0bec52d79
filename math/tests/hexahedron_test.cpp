/*
 * Checks the points that outline the overlap of two hexahedra, and the pieces they rest on:
 * triangle crossings, comparisons within a tolerance, and the search for corners of one solid
 * inside the other. Hexahedra are eight corners in a fixed order, built by one helper from a box
 * and an optional transform. The pieces are tried first on cases worked out by hand. Whole
 * overlaps are then compared with a known intersection box, and random ones are mapped back into
 * the unit cube of each solid.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "math/hexahedron/hexahedron.h"
#include "math/hexahedron/tolerance.h"
#include "math/hexahedron/triangle_intersection.h"
#include "math/tests/glm_bridge.h"

namespace {

using math::Vector4;
using namespace testing_math;
using Hexahedron = std::array<Vector4, 8>;
using Overlap = std::array<Vector4, math::kHexahedronOverlapCapacity>;

// Corners in the table's order: the face z = lo, then z = hi.
Hexahedron box(const Vector4& lo, const Vector4& hi, const glm::mat4& transform = glm::mat4(1.0f)) {
  // The corners go around the face, so corner k and corner k + 4 differ only in z before the
  // transform. Other orders would twist the faces.
  const float xy[4][2] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
  Hexahedron h;
  for (int k = 0; k < 8; ++k) {
    glm::vec4 p = transform * glm::vec4(xy[k % 4][0], xy[k % 4][1], k < 4 ? lo.z : hi.z, 1.0f);
    h[k] = {p.x, p.y, p.z, 0.0f};
  }
  return h;
}

TEST(TriangleTriangleTest, CrossingGivesTheSegment) {
  // t1 in the plane z = 0, t2 standing through it along x = 0.5.
  Vector4 t1[3] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}};
  Vector4 t2[3] = {{0.5f, -1, -1, 0}, {0.5f, 3, -1, 0}, {0.5f, 0.5f, 1, 0}};
  Vector4 seg[2];
  ASSERT_EQ(math::triangleTriangleSegment(t1, t2, seg, 1e-6f), 1);
  // t2 meets z = 0 along y from -0.25 to 1.75 at x = 0.5; t1 spans y 0 to 1.5 there.
  Vector4 lo = seg[0].y < seg[1].y ? seg[0] : seg[1];
  Vector4 hi = seg[0].y < seg[1].y ? seg[1] : seg[0];
  expectNear(lo, {0.5f, 0, 0, 0}, 1e-6f);
  expectNear(hi, {0.5f, 1.5f, 0, 0}, 1e-6f);
  // The segment is optional: with null the call still reports the crossing.
  EXPECT_EQ(math::triangleTriangleSegment(t1, t2, nullptr, 1e-6f), 1);
}

TEST(TriangleTriangleTest, NonCrossingCases) {
  Vector4 t1[3] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}};
  struct Case {
    const char* name;
    Vector4 t2[3];
  };
  // Coplanar triangles count as not crossing even when they overlap, since they share an area and
  // not a segment. The last case crosses the plane z = 0, but outside t1.
  const Case cases[] = {
      {"above", {{0, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}}},
      {"coplanar overlapping", {{0.2f, 0.2f, 0, 0}, {3, 0.2f, 0, 0}, {0.2f, 3, 0, 0}}},
      {"crossing the plane beside it", {{3, 3, -1, 0}, {4, 3, 1, 0}, {3, 4, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 7 to show that a result of 0 leaves the first end untouched.
    Vector4 seg[2] = {{7, 7, 7, 7}, {7, 7, 7, 7}};
    EXPECT_EQ(math::triangleTriangleSegment(t1, c.t2, seg, 1e-6f), 0);
    expectNear(seg[0], {7, 7, 7, 7}, 0.0f);
  }
}

TEST(TriangleTriangleTest, CornerTouchingWithinEpsIsAZeroLengthSegment) {
  Vector4 t1[3] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}};
  // The first corner is 1e-7 above the plane, within the eps of 1e-5, and the others are at z = 1.
  // Both ends are then that corner itself, its z kept and not flattened to 0.
  Vector4 t2[3] = {{0.5f, 0.5f, 1e-7f, 0}, {0.5f, 1, 1, 0}, {1, 0.5f, 1, 0}};
  Vector4 seg[2];
  ASSERT_EQ(math::triangleTriangleSegment(t1, t2, seg, 1e-5f), 1);
  expectNear(seg[0], seg[1], 0.0f);
  expectNear(seg[0], t2[0], 0.0f);
}

TEST(TriangleTriangleTest, PlaneFromTriangle) {
  math::Plane p;
  // The edges (2, 0, 0) and (0, 0, -5) have the cross product (0, 10, 0), so the normal is +y;
  // swapping the last two corners would turn it around.
  math::planeFromTriangle(p, {1, 1, 1, 0}, {3, 1, 1, 0}, {1, 1, -4, 0});
  EXPECT_EQ(p.point.x, 1.0f);
  EXPECT_NEAR(p.normal.x, 0.0f, 1e-7f);
  EXPECT_NEAR(p.normal.y, 1.0f, 2e-6f);
  EXPECT_NEAR(p.normal.z, 0.0f, 1e-7f);
}

TEST(ToleranceTest, OrderAndEquality) {
  math::LessWithinTolerance less{0.01f};
  // An x difference of 0.005 is within 0.01 and counts as a tie, as does y, so z decides. Where x
  // differs by 0.5 it decides alone, whatever z says.
  EXPECT_TRUE(less({0, 0, 1, 0}, {0.005f, 0, 2, 0}));
  EXPECT_FALSE(less({0.005f, 0, 2, 0}, {0, 0, 1, 0}));
  EXPECT_TRUE(less({0, 0, 5, 0}, {0.5f, 0, 1, 0}));
  EXPECT_TRUE(less({0, 0, 5, 0}, {0.005f, 1, 1, 0}));

  math::EqualWithinTolerance equal{0.01f};
  // A difference equal to the tolerance still counts as equal, and w is not compared.
  EXPECT_TRUE(equal({0, 0, 0, 0}, {0.01f, -0.01f, 0.005f, 9}));
  EXPECT_FALSE(equal({0, 0, 0, 0}, {0, 0, 0.02f, 0}));
  EXPECT_TRUE(math::equal3Exact({1, 2, 3, 4}, {1, 2, 3, 5}));
  EXPECT_FALSE(math::equal3Exact({1, 2, 3, 4}, {1, 2, 3.0001f, 4}));

  std::vector<Vector4> pts = {{0, 0, 0, 0}, {0.004f, 0, 0, 0}, {0.008f, 0, 0, 0}, {0.012f, 0, 0, 0}, {1, 0, 0, 0}};
  // Comparing with the neighbour instead would merge the first four, each 0.004 from the last, and
  // leave two points.
  Vector4* end = math::uniqueWithinTolerance(pts.data(), pts.data() + pts.size(), 0.01f);
  // Compared with the last kept point, so 0.012 starts a new one.
  ASSERT_EQ(end - pts.data(), 3);
  EXPECT_EQ(pts[1].x, 0.012f);
  EXPECT_EQ(pts[2].x, 1.0f);
  EXPECT_EQ(math::uniqueWithinTolerance(pts.data(), pts.data(), 0.01f), pts.data());
}

TEST(HexahedronTest, CornersInside) {
  Hexahedron unit = box({0, 0, 0, 0}, {1, 1, 1, 0});
  Hexahedron shifted = box({0.5f, 0.5f, 0.5f, 0}, {1.5f, 1.5f, 1.5f, 0});
  Hexahedron point = box({2, 2, 2, 0}, {2, 2, 2, 0});
  struct Case {
    const char* name;
    // The members are references, and the boxes built inside the braces below live as long as the
    // array that binds them.
    const Hexahedron& a;
    const Hexahedron& b;
    std::uint32_t appended;
  };
  // The shifted cube has only its corner (0.5, 0.5, 0.5) in the unit cube. A container shrunk to a
  // point holds nothing, though with no planes to fail each corner might seem to pass. Eight
  // coincident corners are all appended, without merging.
  const Case cases[] = {
      {"identical: boundary counts as inside", unit, unit, 8},
      {"shifted: one corner each way", shifted, unit, 1},
      {"degenerate container makes no planes", unit, point, 0},
      {"point inside", box({0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}), unit, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<Vector4, 10> out;
    // Starts at 2 to show that corners are added after what is already there; the array has room
    // for just eight more.
    std::uint32_t count = 2;
    math::cornersInsideHexahedron(c.a.data(), c.b.data(), out, count);
    EXPECT_EQ(count, 2 + c.appended);
  }
  // The output's room is respected.
  std::array<Vector4, 3> small;
  std::uint32_t count = 1;
  math::cornersInsideHexahedron(unit.data(), unit.data(), small, count);
  // All eight corners qualify, but one slot was taken and the array holds three, so only two are
  // added.
  EXPECT_EQ(count, 3u);
}

TEST(HexahedronTest, CornersInsideFacesEitherWay) {
  // Reversed corner order turns every face normal around; the reference
  // corners set them inward again.
  Hexahedron unit = box({0, 0, 0, 0}, {1, 1, 1, 0});
  Hexahedron mirrored = unit;
  // Swapping corners 1 and 3, and 5 and 7, reverses the way around both faces while the solid
  // stays the same.
  std::swap(mirrored[1], mirrored[3]);
  std::swap(mirrored[5], mirrored[7]);
  Hexahedron inner = box({0.25f, 0.25f, 0.25f, 0}, {0.75f, 0.75f, 0.75f, 0});
  std::array<Vector4, 8> out;
  std::uint32_t count = 0;
  math::cornersInsideHexahedron(inner.data(), mirrored.data(), out, count);
  EXPECT_EQ(count, 8u);
}

TEST(HexahedronTest, IdenticalCubesEndWithAllSixteenCorners) {
  Hexahedron unit = box({0, 0, 0, 0}, {1, 1, 1, 0});
  Overlap out;
  std::uint32_t n = math::hexahedronIntersectionPoints(unit.data(), unit.data(), out, 1e-4f);
  ASSERT_GE(n, 16u);
  // The corners of both solids come last and are not merged with each other, so the final 16
  // entries are the cube's corners twice over, in order.
  for (std::uint32_t k = 0; k < 16; ++k) expectNear(out[n - 16 + k], unit[k % 8], 0.0f);
}

bool insideBox(const Vector4& p, const Vector4& lo, const Vector4& hi, float tol) {
  return p.x >= lo.x - tol && p.y >= lo.y - tol && p.z >= lo.z - tol && p.x <= hi.x + tol && p.y <= hi.y + tol &&
         p.z <= hi.z + tol;
}

TEST(HexahedronTest, OverlapOfTwoBoxesOutlinesTheirIntersection) {
  Vector4 aLo{0, 0, 0, 0}, aHi{2, 2, 2, 0}, bLo{1, 0.5f, -1, 0}, bHi{3, 1.5f, 1, 0};
  Hexahedron a = box(aLo, aHi), b = box(bLo, bHi);
  Overlap out;
  std::uint32_t n = math::hexahedronIntersectionPoints(a.data(), b.data(), out, 1e-4f);
  // Only two of these corners belong to a box, (1, 0.5, 1) and (1, 1.5, 1) of b, which lie inside
  // a. The other six can come only from faces crossing.
  Vector4 lo{1, 0.5f, 0, 0}, hi{2, 1.5f, 1, 0};
  for (std::uint32_t i = 0; i < n; ++i) EXPECT_TRUE(insideBox(out[i], lo, hi, 1e-4f)) << i;
  // Every corner of the intersection box is among the points.
  for (const Vector4& corner : box(lo, hi)) {
    bool found = false;
    for (std::uint32_t i = 0; i < n && !found; ++i) found = math::EqualWithinTolerance{1e-4f}(out[i], corner);
    EXPECT_TRUE(found) << corner.x << " " << corner.y << " " << corner.z;
  }
}

// Inside a box given by a transform of the unit cube.
bool insideTransformed(const Vector4& p, const glm::mat4& inverse, float tol) {
  // Undoing the transform turns the question into a test against the unit cube, so the tolerance
  // is measured in the cube's units, before scaling.
  glm::vec4 q = inverse * glm::vec4(p.x, p.y, p.z, 1.0f);
  return q.x >= -tol && q.y >= -tol && q.z >= -tol && q.x <= 1 + tol && q.y <= 1 + tol && q.z <= 1 + tol;
}

TEST(HexahedronTest, RandomOverlapsLieInBoth) {
  std::mt19937 rng(51);
  int nonEmpty = 0;
  for (int round = 0; round < 100; ++round) {
    glm::mat4 ta = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(uniform(rng, -0.5f, 0.5f), 0, 0)),
                               uniform(rng, -3, 3), glm::normalize(glm::vec3(1, uniform(rng, -1, 1), 0.3f)));
    // GLM multiplies on the right, so a corner is scaled first, then rotated, then moved.
    ta = glm::scale(ta, glm::vec3(uniform(rng, 0.5f, 2), uniform(rng, 0.5f, 2), uniform(rng, 0.5f, 2)));
    glm::mat4 tb = glm::rotate(glm::mat4(1.0f), uniform(rng, -3, 3), glm::normalize(glm::vec3(0.2f, 1, 0.5f)));
    tb = glm::scale(tb, glm::vec3(uniform(rng, 0.5f, 2), uniform(rng, 0.5f, 2), uniform(rng, 0.5f, 2)));
    Hexahedron a = box({0, 0, 0, 0}, {1, 1, 1, 0}, ta), b = box({0, 0, 0, 0}, {1, 1, 1, 0}, tb);
    Overlap out;
    std::uint32_t n = math::hexahedronIntersectionPoints(a.data(), b.data(), out, 1e-4f);
    // Counted so that the test cannot succeed on empty results alone: the loop below checks
    // nothing when n is 0.
    nonEmpty += n > 0;
    glm::mat4 ia = glm::inverse(ta), ib = glm::inverse(tb);
    for (std::uint32_t i = 0; i < n; ++i) {
      EXPECT_TRUE(insideTransformed(out[i], ia, 1e-3f) && insideTransformed(out[i], ib, 1e-3f)) << round << " " << i;
    }
  }
  EXPECT_GT(nonEmpty, 50);
}

TEST(HexahedronTest, NearlyEqualPointsMergeSafely) {
  // Many crossing points a hair apart: the merge must sort on a proper order.
  Hexahedron a = box({0, 0, 0, 0}, {1, 1, 1, 0});
  // The offsets are below the tolerance of 1e-4. Ties within a tolerance do not chain: 0, 0.00008
  // and 0.00016 tie as neighbours, but the ends do not, and std::sort requires an order in which
  // ties carry over.
  Hexahedron b = box({0.00003f, 0.00002f, -0.00001f, 0}, {1.00004f, 0.99998f, 1.00001f, 0});
  Overlap out;
  std::uint32_t n = math::hexahedronIntersectionPoints(a.data(), b.data(), out, 1e-4f);
  EXPECT_LE(n, math::kHexahedronOverlapCapacity);
  EXPECT_GT(n, 0u);
}

}  // namespace
