/*
 * Pins the distance functions for points, segments, lines, planes and polygons to small cases that
 * can be worked out by hand, then compares the 2D ones with GEOS on random input. The fixed cases
 * concentrate on what differs between similar functions: squared or plain results, strict or
 * inclusive limits, clamped or unclamped parameters, and the treatment of zero-length segments.
 * Output variables are reused between calls, so a value is meaningful only straight after the call
 * that wrote it.
 */
#include "math/r3d/distance.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "geos_oracle.h"
#include "math/r3d/angle.h"
#include "shapes.h"

namespace {

using shapes::expectNear;
using shapes::poly2;
using shapes::poly3;

TEST(PlaneDistanceTest, SignedAndUnsigned) {
  // The plane is y = 1 and the point is at y = -2, hence -3. This vertex order winds so that the
  // cross product of successive edges points to +y, which lets the forms without a normal argument
  // agree in sign with those given up. The point lies outside the triangle, which does not matter
  // to an unbounded plane.
  const r3dPOLY floor = poly3({{0, 1, 0}, {0, 1, 1}, {1, 1, 1}});
  const r3dV up = {0, 1, 0}, p = {5, -2, 5};
  EXPECT_FLOAT_EQ(r3dPlaneSignedDistancePoly(&p, &floor, &up), -3);
  EXPECT_FLOAT_EQ(r3dPlaneDistancePoly(&p, &floor, &up), 3);
  EXPECT_FLOAT_EQ(r3dPolygonPlaneSignedDistance(&p, &floor), -3);
  EXPECT_FLOAT_EQ(r3dPolygonPlaneDistance(&p, &floor), 3);
}

TEST(PointSegmentTest, PlanarForms) {
  // The y of 5 must not count in the XZ forms: only the z offset of 1 is left.
  const r3dV p = {0, 5, 1}, a = {-1, 0, 0}, b = {1, 0, 0};
  r3dV c;
  EXPECT_FLOAT_EQ(r3dPointSegDistSqXZ(&p, &a, &b, &c), 1);
  expectNear(c, {0, 0, 0});
  EXPECT_FLOAT_EQ(r3dPointSegDistXZ(&p, &a, &b), 1);
  EXPECT_FLOAT_EQ(r3dPointSegDistXZClosest(&p, &a, &b, &c), 1);

  const r3dV beyond = {3, 0, 0};
  EXPECT_FLOAT_EQ(r3dPointSegDistSqXZ(&beyond, &a, &b, &c), 4);
  expectNear(c, {1, 0, 0});
  const r3dV a2 = {0, 2, 0}, b2 = {0, 4, 0}, q = {7, 3, 1};
  EXPECT_FLOAT_EQ(r3dPointSegDistSqYZ(&q, &a2, &b2, &c), 1);
  expectNear(c, {0, 3, 0});  // x from A
  const r3dV a3 = {0, 0, 9}, b3 = {2, 0, 9}, r = {1, 3, 0};
  EXPECT_FLOAT_EQ(r3dPointSegDistSqXY(&r, &a3, &b3, &c), 9);
  expectNear(c, {1, 0, 9});  // z from A

  // A segment shorter than 1e-3 measures to A in the plane forms, but not in 2D.
  const r3dV s0 = {0, 0, 0}, s1 = {0.0005f, 0, 0}, far = {1, 0, 0};
  EXPECT_FLOAT_EQ(r3dPointSegDistSqXZ(&far, &s0, &s1, nullptr), 1);
  const r2dV t0 = {0, 0}, t1 = {0.0005f, 0}, far2 = {1, 0};
  EXPECT_FLOAT_EQ(r3dPointSegDist2D(&far2, &t0, &t1), 0.9995f);
  const r2dV zero = {0, 0};
  // Starting from 9 shows that the parameter is written even for a zero-length segment.
  float t = 9;
  r2dV c2;
  EXPECT_FLOAT_EQ(r3dPointSegDistSq2D(&far2, &zero, &t0, &c2, &t), 1);
  EXPECT_EQ(t, 0);
  // The foot is at x = 0.5 on a segment of length 2, so t is 0.5 / 2 = 0.25.
  const r2dV mid = {0.5f, 2}, e0 = {0, 0}, e1 = {2, 0};
  EXPECT_FLOAT_EQ(r3dPointSegDist2DFull(&mid, &e0, &e1, &c2, &t), 2);
  EXPECT_FLOAT_EQ(t, 0.25f);
  EXPECT_FLOAT_EQ(r3dPointSegDist2DClosest(&mid, &e0, &e1, &c2), 2);
  expectNear(c2, {0.5f, 0});
}

TEST(PointSegmentTest, WithinForms) {
  const r3dV a = {0, 0, 0}, b = {4, 0, 0}, p = {1, 3, 0};
  float d = 0, t = 0;
  r3dV c;
  EXPECT_EQ(r3dPointSegDistWithin(&p, &a, &b, 3, &d, &c, &t), 0);  // strictly below
  ASSERT_EQ(r3dPointSegDistWithin(&p, &a, &b, 3.01f, &d, &c, &t), 1);
  EXPECT_FLOAT_EQ(d, 3);
  EXPECT_FLOAT_EQ(t, 0.25f);
  // This point projects before A; the reported parameter is clamped to 0.
  const r3dV before = {-2, 0, 0};
  ASSERT_EQ(r3dPointSegDistWithin(&before, &a, &b, 5, &d, &c, &t), 1);
  EXPECT_EQ(t, 0);
  float d2;
  // The argument order differs here: the segment's end comes first, then the outputs, then the
  // point and the segment's start. The point at x = -2 projects onto 0..4 at -2 / 4 = -0.5, and
  // its squared distance to the start is 4.
  ASSERT_EQ(r3dPointSegDistSqWithin(&b, &d2, &c, &t, &before, &a, 5), 1);
  EXPECT_FLOAT_EQ(d2, 4);
  EXPECT_FLOAT_EQ(t, -0.5f);  // before clamping
  // The distance is exactly 2, so a limit of 2 rejects it.
  EXPECT_EQ(r3dPointSegDistSqWithin(&b, &d2, &c, &t, &before, &a, 2), 0);
  // The limit is a plain distance although the result is squared: 9 is accepted under a limit of 4
  // because 3 is below 4.
  ASSERT_EQ(r3dPointSegDistSqWithin2(&p, &a, &b, 4, &d2, &c), 1);
  EXPECT_FLOAT_EQ(d2, 9);
  // A zero-length segment is its first point.
  ASSERT_EQ(r3dPointSegDistWithin(&p, &a, &a, 4, &d, &c, &t), 1);
  EXPECT_FLOAT_EQ(d, std::sqrt(10.0f));
  EXPECT_EQ(t, 0);
  EXPECT_FLOAT_EQ(r3dPointSegDistance(&p, &a, &b, &c, &t), 3);
  // Large distances come back unchanged here, unlike in r3dPolyPolyDistance, which yields 2000000
  // for a gap of about this size.
  const r3dV remote = {0, 3e6f, 0};
  EXPECT_FLOAT_EQ(r3dPointSegDistanceOnly(&remote, &a, &b), 3e6f);
}

TEST(PointPointTest, Within) {
  const r3dV p = {0, 0, 0}, q = {1, 1, 0};
  float d2 = 0;
  // The points are sqrt(2), about 1.414, apart, which lies between the limits 1.5 and 1.2.
  EXPECT_EQ(r3dPointsWithin(&p, &q, 1.5f, &d2), 1);
  EXPECT_FLOAT_EQ(d2, 2);
  EXPECT_EQ(r3dPointsWithin(&p, &q, 1.5f, nullptr), 1);
  EXPECT_EQ(r3dPointsWithin(&p, &q, 1.2f, &d2), 0);  // inside the box, outside the sphere
  // Each offset of 1 already exceeds 0.9, so this pair fails on a single axis.
  EXPECT_EQ(r3dPointsWithin(&p, &q, 0.9f, &d2), 0);
  EXPECT_EQ(r3dPointsWithin(nullptr, &q, 9, &d2), 0);
}

TEST(LineDistanceTest, PointsAndLines) {
  const r3dV a = {0, 0, 0}, b = {2, 0, 0}, p = {5, 3, 4};
  EXPECT_FLOAT_EQ(r3dPointLineDistance(&p, &a, &b), 5);
  // Two equal points define no line, and this form gives a non-finite result that callers have to
  // expect. The form with a foot falls back to the distance from the first point: sqrt(25 + 9 +
  // 16).
  EXPECT_FALSE(std::isfinite(r3dPointLineDistance(&p, &a, &a)));
  r3dV foot;
  EXPECT_FLOAT_EQ(r3dPointLineDistanceFoot(&p, &a, &b, &foot), 5);
  // The foot at x = 5 lies beyond b at x = 2, since the line is not cut off at its defining
  // points.
  expectNear(foot, {5, 0, 0});
  EXPECT_FLOAT_EQ(r3dPointLineDistanceFoot(&p, &a, &a, &foot), std::sqrt(50.0f));
  expectNear(foot, a);

  const r3dV q0 = {0, 1, 0}, q1 = {3, 1, 0}, s0 = {0, 0, 5}, s1 = {0, 1, 5};
  EXPECT_FLOAT_EQ(r3dLineLineDistance(&a, &b, &q0, &q1), 1);  // parallel
  EXPECT_FLOAT_EQ(r3dLineLineDistance(&a, &b, &s0, &s1), 5);  // skew
}

// Expected values are squared distances. For the fifth case the nearest end is (1, 0), and (3, 4)
// is 2 and 4 away from it, giving 4 + 16 = 20.
TEST(SegmentSegmentTest, TwoDimensionalCases) {
  struct Case {
    r2dV a, b, c, d;
    float expected;
  } cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 0},      // crossing
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, 1},      // collinear, apart
      {{2, 0}, {3, 0}, {1, 0}, {0, 0}, 1},      // the same, reversed
      {{0, 0}, {3, 0}, {1, 1}, {2, 1}, 1},      // parallel, overlapping in x
      {{0, 0}, {1, 0}, {3, 4}, {3, 4}, 20},     // the second is a point
      {{1, 1}, {1, 1}, {0, 0}, {4, 0}, 1},      // the first is a point
      {{0, 0}, {1, 0}, {2, -1}, {2, 1}, 1},     // T apart
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(r3dSegSegDistSq2D(&c.a, &c.b, &c.c, &c.d), c.expected) << c.c.x;

  const r2dPOLY square = poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const r2dV in = {0.5f, 0.5f}, farOut = {10, 10}, out = {2, 0.5f}, out2 = {3, 0.5f};
  // The polygon counts as filled: a segment that starts inside has distance 0. The outline
  // function below measures to the edges.
  EXPECT_EQ(r3dSegPoly2DDistSq(&in, &farOut, &square), 0);
  EXPECT_FLOAT_EQ(r3dSegPoly2DDistSq(&out, &out2, &square), 1);
  EXPECT_FLOAT_EQ(r3dPointPoly2DOutlineDistance(&out, &square), 1);
  r2dPOLY empty{};
  // With no edges to measure, the result is a huge finite number, not an error or zero.
  EXPECT_FLOAT_EQ(r3dPointPoly2DOutlineDistance(&out, &empty), std::sqrt(FLT_MAX));
}

TEST(SegmentSegmentTest, ClosestPointsInSpace) {
  const r3dV p0 = {-1, 0, 0}, p1 = {1, 0, 0}, q0 = {0, -1, 0}, q1 = {0, 1, 0};
  float d = 9;
  r3dV a, b;
  ASSERT_EQ(r3dSegSegClosest(&p0, &p1, &q0, &q1, 1, &d, &a, &b), 1);
  EXPECT_NEAR(d, 0, 1e-6f);
  expectNear(a, {0, 0, 0});
  expectNear(b, {0, 0, 0});
  EXPECT_EQ(r3dSegSegClosest(&p0, &p1, &q0, &q1, 0, &d, &a, &b), 0);  // strictly below

  // Skew segments whose free minimum lies beyond both ends.
  const r3dV u0 = {0, 0, 0}, u1 = {1, 0, 0}, v0 = {3, 2, 1}, v1 = {3, 5, 1};
  ASSERT_EQ(r3dSegSegClosest(&u0, &u1, &v0, &v1, 10, &d, &a, &b), 1);
  expectNear(a, {1, 0, 0});
  expectNear(b, {3, 2, 1});
  EXPECT_FLOAT_EQ(d, 3);
  float d2;
  ASSERT_EQ(r3dSegSegClosestSq(&u0, &u1, &v0, &v1, 10, &d2, &a, &b), 1);
  EXPECT_FLOAT_EQ(d2, 9);

  // Parallel overlapping segments take the pair of the parallel rule.
  const r3dV w0 = {0, 1, 0}, w1 = {2, 1, 0}, x0 = {1, 0, 0}, x1 = {3, 0, 0};
  ASSERT_EQ(r3dSegSegClosest(&w0, &w1, &x0, &x1, 5, &d, &a, &b), 1);
  EXPECT_FLOAT_EQ(d, 1);
  expectNear(a, {1.5f, 1, 0});
  expectNear(b, {1.5f, 0, 0});
  ASSERT_EQ(r3dSegSegClosestSq(&w0, &w1, &x0, &x1, 5, &d2, &a, &b), 1);
  EXPECT_FLOAT_EQ(d2, 1);

  // A point against a segment.
  ASSERT_EQ(r3dSegSegClosest(&q0, &q0, &p0, &p1, 2, &d, &a, &b), 1);
  EXPECT_FLOAT_EQ(d, 1);
  expectNear(a, q0);
  expectNear(b, {0, 0, 0});
  ASSERT_EQ(r3dSegSegClosestSq(&p0, &p1, &q1, &q1, 2, &d2, &a, &b), 1);
  EXPECT_FLOAT_EQ(d2, 1);
  expectNear(b, q1);
}

TEST(SegmentSegmentTest, WithinAndTouch) {
  const r3dV p0 = {0, 0, 0}, p1 = {2, 0, 0}, q0 = {1, 0, 0}, q1 = {1, 0, 3}, r0 = {3, 0, 0}, r1 = {3, 0, 3};
  r3dV point;
  ASSERT_EQ(r3dSegmentsTouch(&p0, &p1, &q0, &q1, &point), 1);  // q0 on the inside of P
  expectNear(point, {1, 0, 0});
  EXPECT_EQ(r3dSegmentsTouch(&p0, &p1, &r0, &r1, &point), 0);  // the closest points leave P
  // The gap from p1 to r0 is only 1, well below the limit of 5, yet the answer is 0: the closest
  // point must fall within the segment, and an end point is not used in its place.
  EXPECT_EQ(r3dSegSegWithin(&p0, &p1, &r0, &r1, 5, &point), 0);
  const r3dV h0 = {0, 0.5f, 1}, h1 = {2, 0.5f, 1}, h2 = {1, 0.5f, -1}, h3 = {1, 0.5f, 1};
  // The limit is inclusive here, whereas r3dSegSegClosest rejects a distance equal to its limit.
  EXPECT_EQ(r3dSegSegWithin(&p0, &p1, &h2, &h3, 0.5f, &point), 1);  // at most the limit
  EXPECT_EQ(r3dSegSegWithin(&p0, &p1, &h2, &h3, 0.49f, &point), 0);
  // The offset is 0.5 in y and 1 in z, so the distance is sqrt(1.25), about 1.12.
  EXPECT_EQ(r3dSegSegWithin(&p0, &p1, &h0, &h1, 2, &point), 1);  // parallel and overlapping
  EXPECT_EQ(r3dSegSegWithin(&q0, &q0, &p0, &p1, 1e-6f, &point), 1);  // a point on the segment
}

TEST(PolygonDistanceTest, VertexToChord) {
  const r3dPOLY a = poly3({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  EXPECT_EQ(r3dPolyPolyDistance(&a, &a), 0);
  const r3dPOLY b = poly3({{3, 0, 0}, {4, 0, 0}, {4, 1, 0}});
  EXPECT_FLOAT_EQ(r3dPolyPolyDistance(&a, &b), 2);
  const r3dPOLY remote = poly3({{3e6f, 0, 0}, {4e6f, 0, 0}});
  // The true gap is nearly 3e6; 2000000 is the largest value this test expects from the function.
  EXPECT_EQ(r3dPolyPolyDistance(&a, &remote), 2000000);
  const r2dPOLY c = poly2({{0, 0}, {1, 0}, {1, 1}}), d = poly2({{1, 3}, {2, 3}, {1.5f, 4}});
  EXPECT_FLOAT_EQ(r3dPoly2DPolyDistance(&c, &d), 2);
  EXPECT_EQ(r3dPoly2DPolyDistance(&c, &c), 0);
}

// Height is ignored: a to b heads along +x and the normal is -z. When both points share x and z
// there is no heading, and the normal is zero even though their heights differ.
TEST(SideNormalTest, NinetyDegreesFromTheSegment) {
  const r3dV a = {1, 5, 1}, b = {3, 0, 1}, same = {1, 9, 1};
  r3dV n;
  r3dSegmentSideNormalXZ(&a, &b, &n);
  expectNear(n, {0, 0, -1});
  const r3dV dir = {2, 0, 0};
  EXPECT_FLOAT_EQ(r3dVectorAngleXZ(&dir, &n), 90);
  r3dSegmentSideNormalXZ(&a, &same, &n);
  expectNear(n, {0, 0, 0});
}

// Randomised agreement with GEOS away from degenerate configurations.
TEST(DistanceOracleTest, SegmentDistancesMatchGeos) {
  GeosOracle geos;
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> u(-5, 5);
  for (int i = 0; i < 3000; ++i) {
    r2dV a = {u(rng), u(rng)}, b = {u(rng), u(rng)}, c = {u(rng), u(rng)}, d = {u(rng), u(rng)};
    double expected = geos.distance(geos.segment(a, b), geos.segment(c, d));
    // The tolerance grows with the distance, because float rounding error does too.
    ASSERT_NEAR(std::sqrt(r3dSegSegDistSq2D(&a, &b, &c, &d)), expected, 1e-4 * (1 + expected)) << i;
    ASSERT_NEAR(r3dPointSegDist2D(&a, &c, &d), geos.distance(geos.point(a), geos.segment(c, d)), 1e-4) << i;

    // Sizes run from 3 to 14 vertices, and even values of i ask for a convex polygon.
    r2dPOLY poly = shapes::randomPolygon(rng, 3 + i % 12, i % 2 == 0);
    ASSERT_NEAR(r3dPointPoly2DOutlineDistance(&a, &poly), geos.distance(geos.point(a), geos.outline(poly)), 1e-4);
    // The segment-to-polygon function is compared only on convex shapes, while the outline
    // distance above is checked on both kinds.
    if (i % 2 == 0) {  // convex
      ASSERT_NEAR(std::sqrt(r3dSegPoly2DDistSq(&a, &b, &poly)),
                  geos.distance(geos.segment(a, b), geos.polygon(poly)), 1e-4);
    }
  }
}

}  // namespace
