/*
 * Checks two planar convex hull routines, the 2D predicates and a polygon reducer. Both hull
 * routines reorder the caller's points in place and return k, with the hull in the first k
 * entries, so the tests work on copies and verify that no point was lost. Fixed tables cover
 * degenerate input, and random sets are compared with GEOS by vertex set, turning direction and
 * starting point. Reduction is judged by vertex count, convexity and area, because the exact
 * vertices are not prescribed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "math/convex_hull/convex_hull.h"
#include "math/convex_hull/polygon_reduction.h"
#include "math/tests/geos_hull.h"
#include "math/tests/glm_bridge.h"

namespace {

using math::Vector4;
using namespace testing_math;
using Points = std::vector<Vector4>;
using XY = std::pair<double, double>;

// Only x and y matter to these routines; z and w are set to zero.
Vector4 p2(float x, float y) { return {x, y, 0, 0}; }

// Ignores order but keeps repeats, so two arrays compare equal exactly when one is a permutation
// of the other. Widening float to double is exact, so no tolerance is needed.
std::multiset<XY> asSet(const Vector4* p, std::size_t n) {
  std::multiset<XY> s;
  for (std::size_t i = 0; i < n; ++i) s.emplace(p[i].x, p[i].y);
  return s;
}

// Every turn strictly to the left.
void expectStrictlyConvexCcw(const Vector4* h, std::uint32_t k) {
  // One or two points make no turn, so there is nothing to check.
  if (k < 3) return;
  for (std::uint32_t i = 0; i < k; ++i) {
    const Vector4 &a = h[i], &b = h[(i + 1) % k], &c = h[(i + 2) % k];
    // The cross product of two consecutive edges, taken in double so that float rounding does not
    // decide the sign. It is zero for collinear or repeated vertices, which therefore fail as
    // well.
    double turn = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    EXPECT_GT(turn, 0.0) << "at vertex " << i;
  }
}

// Runs one hull routine on a copy of the input and checks, in turn, that the points were only
// moved, that the count and vertices match GEOS, that the order is counter-clockwise and where the
// hull begins.
void expectHullAgreesWithGeos(const Points& input, bool giftWrap) {
  GeosHull geos;
  std::vector<XY> want = geos.vertices(input);
  Points pts = input;
  auto n = static_cast<std::uint32_t>(pts.size());
  std::uint32_t k = giftWrap ? math::giftWrapHull2D(n, pts.data()) : math::convexHull2D(n, pts.data());
  EXPECT_EQ(asSet(input.data(), input.size()), asSet(pts.data(), pts.size())) << "not a permutation";
  // The count must match before the first k entries are read as the hull.
  ASSERT_EQ(k, want.size());
  std::multiset<XY> got = asSet(pts.data(), k);
  EXPECT_EQ(got, std::multiset<XY>(want.begin(), want.end()));
  expectStrictlyConvexCcw(pts.data(), k);
  std::uint32_t leftmost = math::leftmostIndex2D(k, pts.data());
  // The two routines start differently: convexHull2D puts the leftmost vertex first, while gift
  // wrapping leaves it last, at k - 1.
  EXPECT_EQ(leftmost, giftWrap ? k - 1 : 0u);
}

// The hull starts at the leftmost, lowest corner and runs counter-clockwise; the centre is left
// out of the count.
TEST(ConvexHullTest, SquareWithItsCentre) {
  Points pts = {p2(0, 0), p2(2, 0), p2(2, 2), p2(0, 2), p2(1, 1)};
  ASSERT_EQ(math::convexHull2D(5, pts.data()), 4u);
  Points want = {p2(0, 0), p2(2, 0), p2(2, 2), p2(0, 2)};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(math::equal2D(pts[i], want[i])) << i;
}

// Repeated points collapse into one, and points inside an edge are dropped. A collinear set
// therefore keeps its two ends, and three equal points give a hull of one.
TEST(ConvexHullTest, SmallAndDegenerateSets) {
  struct Case {
    const char* name;
    Points in;
    std::uint32_t hull;
    Points first;  // the expected hull in order, when given
  };
  const Case cases[] = {
      {"empty", {}, 0, {}},
      {"one", {p2(3, 4)}, 1, {p2(3, 4)}},
      {"three equal", {p2(1, 1), p2(1, 1), p2(1, 1)}, 1, {p2(1, 1)}},
      {"two distinct", {p2(5, 1), p2(-2, 0)}, 2, {p2(-2, 0), p2(5, 1)}},
      {"point on an edge", {p2(0, 0), p2(2, 0), p2(2, 2), p2(0, 2), p2(1, 0)}, 4,
       {p2(0, 0), p2(2, 0), p2(2, 2), p2(0, 2)}},
      {"collinear", {p2(2, 2), p2(0, 0), p2(1, 1), p2(3, 3)}, 2, {p2(0, 0), p2(3, 3)}},
      {"vertical", {p2(1, 3), p2(1, 0), p2(1, 2)}, 2, {p2(1, 0), p2(1, 3)}},
      {"repeated rightmost", {p2(0, 0), p2(4, 1), p2(2, 3), p2(4, 1), p2(4, 1)}, 3,
       {p2(0, 0), p2(4, 1), p2(2, 3)}},
      {"repeated corners", {p2(0, 0), p2(0, 0), p2(3, 0), p2(3, 0), p2(0, 3), p2(0, 3)}, 3,
       {p2(0, 0), p2(3, 0), p2(0, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points pts = c.in;
    ASSERT_EQ(math::convexHull2D(static_cast<std::uint32_t>(pts.size()), pts.data()), c.hull);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_TRUE(math::equal2D(pts[i], c.first[i])) << i;
    // Gift wrapping needs a fresh copy because the first call has reordered pts. Only its count is
    // compared, as its hull starts at another vertex than the expected lists.
    Points wrapped = c.in;
    EXPECT_EQ(math::giftWrapHull2D(static_cast<std::uint32_t>(wrapped.size()), wrapped.data()), c.hull);
  }
}

TEST(ConvexHullTest, AgreesWithGeosOnGridPoints) {
  // Small integers keep every product exact, so collinear and repeated
  // points are decided exactly by both.
  std::mt19937 rng(41);
  for (int round = 0; round < 30; ++round) {
    int n = 3 + round * 7;
    // Small ranges force repeats: round 9 draws 66 points from a 5 by 5 grid, which has only 25
    // places.
    int range = 2 + round % 9;
    Points pts;
    std::uniform_int_distribution<int> coord(-range, range);
    for (int i = 0; i < n; ++i) pts.push_back(p2(float(coord(rng)), float(coord(rng))));
    SCOPED_TRACE(round);
    expectHullAgreesWithGeos(pts, false);
    expectHullAgreesWithGeos(pts, true);
  }
}

TEST(ConvexHullTest, AgreesWithGeosOnRandomDiscs) {
  std::mt19937 rng(42);
  for (int round = 0; round < 20; ++round) {
    Points pts;
    for (int i = 0; i < 300; ++i) {
      // The square root spreads the points evenly over the disc's area; a plain uniform radius
      // would crowd them at the centre.
      float a = uniform(rng, 0, 6.2831853f), r = std::sqrt(uniform(rng, 0, 1)) * 50.0f;
      pts.push_back(p2(r * std::cos(a) + 7.0f, r * std::sin(a) - 3.0f));
    }
    SCOPED_TRACE(round);
    expectHullAgreesWithGeos(pts, false);
    expectHullAgreesWithGeos(pts, true);
  }
}

// A comparison with a NaN is false both ways, which breaks the ordering a sort relies on. No
// particular hull is expected, only that both calls return with a count within the array. The
// second call gets the points as the first one left them.
TEST(ConvexHullTest, NotANumberDoesNotBreakTheSort) {
  std::mt19937 rng(43);
  Points pts;
  for (int i = 0; i < 200; ++i) pts.push_back(randomVector(rng, -5, 5));
  pts[17].x = std::numeric_limits<float>::quiet_NaN();
  pts[90].y = std::numeric_limits<float>::quiet_NaN();
  EXPECT_LE(math::convexHull2D(200, pts.data()), 200u);
  EXPECT_LE(math::giftWrapHull2D(200, pts.data()), 200u);
}

// Ties in x are settled by y: the lowest point is leftmost and the highest is rightmost. For equal
// points the first index wins.
TEST(ConvexHullTest, ExtremeIndices) {
  Points a = {p2(0, 1), p2(0, 0)};
  EXPECT_EQ(math::leftmostIndex2D(2, a.data()), 1u);
  Points b = {p2(3, 0), p2(3, 5)};
  EXPECT_EQ(math::rightmostIndex2D(2, b.data()), 1u);
  Points c = {p2(1, 1), p2(1, 1)};
  EXPECT_EQ(math::leftmostIndex2D(2, c.data()), 0u);
  EXPECT_EQ(math::rightmostIndex2D(2, c.data()), 0u);
  EXPECT_EQ(math::leftmostIndex2D(1, c.data()), 0u);
}

// A positive side means left of the line from a to b. The line has no ends, so (9, 0), beyond b,
// still gives 0.
TEST(Predicates2DTest, Table) {
  Vector4 a = p2(0, 0), b = p2(4, 0);
  EXPECT_GT(math::sideOfLine2D(p2(1, 1), a, b), 0.0f);
  EXPECT_GT(math::sideOfLine2D(p2(3, 1), a, b), 0.0f);
  EXPECT_LT(math::sideOfLine2D(p2(3, -1), a, b), 0.0f);
  EXPECT_EQ(math::sideOfLine2D(p2(9, 0), a, b), 0.0f);
  EXPECT_EQ(math::cross2D(p2(1, 0), p2(0, 1)), 1.0f);
  // The triangle has legs 2 and 3, so twice its area is 6. The result is positive although the
  // three points run clockwise.
  EXPECT_EQ(math::triangleArea2x2D(p2(0, 0), p2(0, 2), p2(3, 0)), 6.0f);
  // Different z and w values do not make two points unequal.
  EXPECT_TRUE(math::equal2D(p2(1, 2), {1, 2, 5, 6}));
  EXPECT_FALSE(math::equal2D(p2(1, 2), p2(1, 2.5f)));

  struct Order {
    Vector4 a, b;
    bool less, greater, greaterAbs, direction, halfPlane;
  };
  const Order orders[] = {
      {p2(0, 0), p2(1, 0), true, false, false, false, false},
      {p2(1, 0), p2(1, 2), true, false, false, true, true},
      {p2(-2, 0), p2(1, 0), true, false, true, true, false},
      {p2(3, 3), p2(1, 1), false, true, true, true, true},
      {p2(1, 1), p2(1, 1), false, false, false, false, false},
  };
  // Equal points give false in all five, as a strict sorting order requires. The two direction
  // orders agree for (3, 3) and (1, 1), where the longer vector goes first, and part for the
  // opposite vectors (-2, 0) and (1, 0).
  for (const Order& o : orders) {
    EXPECT_EQ(math::lessXY2D(o.a, o.b), o.less);
    EXPECT_EQ(math::greaterXY2D(o.a, o.b), o.greater);
    EXPECT_EQ(math::greaterAbsXY2D(o.a, o.b), o.greaterAbs);
    EXPECT_EQ(math::directionOrder2D(o.a, o.b), o.direction);
    EXPECT_EQ(math::halfPlaneDirectionOrder2D(o.a, o.b), o.halfPlane);
  }
  // A NaN gives false instead of an arbitrary order.
  EXPECT_FALSE(math::halfPlaneDirectionOrder2D(p2(std::numeric_limits<float>::quiet_NaN(), 0), p2(0, 1)));
}

TEST(Predicates2DTest, ExtendedLinesMeet) {
  // Starting from nines shows that a hit writes all four components, z and w included.
  Vector4 out{9, 9, 9, 9};
  // The lines y = 0 (from x 0 to 1) and x = 3 (from y 5 down to 1) meet at (3, 0).
  EXPECT_EQ(math::extendedLinesMeet2D(p2(0, 0), p2(1, 0), p2(3, 5), p2(3, 1), out), 1);
  expectNear(out, {3, 0, 0, 0}, 1e-6f);
  // Meeting before b or before d does not count.
  EXPECT_EQ(math::extendedLinesMeet2D(p2(0, 0), p2(4, 0), p2(3, 5), p2(3, 1), out), 0);
  EXPECT_EQ(math::extendedLinesMeet2D(p2(0, 0), p2(1, 0), p2(3, -1), p2(3, -5), out), 0);
  // Parallel lines never meet.
  EXPECT_EQ(math::extendedLinesMeet2D(p2(0, 0), p2(1, 0), p2(0, 1), p2(1, 1), out), 0);
}

// Counter-clockwise from (r, 0), without repeating the first vertex at the end.
Points regularPolygon(int n, float r) {
  Points p;
  for (int i = 0; i < n; ++i) {
    float a = 6.2831853f * float(i) / float(n);
    p.push_back(p2(r * std::cos(a), r * std::sin(a)));
  }
  return p;
}

// Shoelace sum, positive for counter-clockwise polygons. An empty array never enters the loop, so
// the remainder by zero is not reached and the area is 0.
double area(const math::Vector4Array& p) {
  double s = 0;
  for (std::uint32_t i = 0; i < p.count(); ++i) {
    const Vector4 &a = p[i], &b = p[(i + 1) % p.count()];
    s += double(a.x) * b.y - double(b.x) * a.y;
  }
  return s / 2;
}

TEST(PolygonReductionTest, ReducesToTheTargetCount) {
  struct Case {
    int n;
    std::uint32_t m;
  };
  const Case cases[] = {{8, 4}, {6, 3}, {12, 5}, {20, 8}, {5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Points poly = regularPolygon(c.n, 10);
    math::Vector4Array out;
    ASSERT_TRUE(math::reducePolygon2D(poly, c.m, out));
    ASSERT_EQ(out.count(), c.m);
    expectStrictlyConvexCcw(out.items(), out.count());
    // Removals and extensions balance: the area stays near the original.
    double original = 0.5 * c.n * 100 * std::sin(6.2831853 / c.n);
    // A regular polygon of radius 10 has the area 50 n sin(2 pi / n), about 283 for n = 8. The
    // margin of 35 percent is wide because cutting corners loses area and extending edges adds
    // some.
    EXPECT_NEAR(area(out), original, 0.35 * original);
  }
}

TEST(PolygonReductionTest, CopiesSmallPolygonsAndDropsCollinearVerticesFirst) {
  Points tri = regularPolygon(3, 1);
  math::Vector4Array out;
  // The target 5 is above the vertex count, so the triangle must come back unchanged, hence the
  // tolerance of zero.
  ASSERT_TRUE(math::reducePolygon2D(tri, 5, out));
  ASSERT_EQ(out.count(), 3u);
  for (int i = 0; i < 3; ++i) expectNear(out[i], tri[i], 0.0f);

  // The vertex (1, 0) lies inside the bottom edge. Removing it keeps the area at exactly 4, which
  // dropping any corner would not.
  Points square = {p2(0, 0), p2(1, 0), p2(2, 0), p2(2, 2), p2(0, 2)};
  ASSERT_TRUE(math::reducePolygon2D(square, 4, out));
  ASSERT_EQ(out.count(), 4u);
  EXPECT_DOUBLE_EQ(area(out), 4.0);
}

TEST(PolygonReductionTest, ParallelEdgesAreSafe) {
  // A rectangle's opposite edges are parallel: extending them meets nowhere.
  Points rect = {p2(0, 0), p2(4, 0), p2(4, 1), p2(0, 1)};
  math::Vector4Array out;
  ASSERT_TRUE(math::reducePolygon2D(rect, 3, out));
  EXPECT_EQ(out.count(), 3u);
  // A target of zero is a success with an empty result, and the three vertices left in out by the
  // call before must be gone.
  ASSERT_TRUE(math::reducePolygon2D(rect, 0, out));
  EXPECT_EQ(out.count(), 0u);
}

}  // namespace
