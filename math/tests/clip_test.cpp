#include "math/r3d/clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "geos_oracle.h"
#include "math/r3d/polygon.h"
#include "shapes.h"

namespace {

using shapes::expectNear;
using shapes::poly2;
using shapes::poly3;

const r2dPOLY kSquare = poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});

float area(const r2dPOLY& p) { return std::fabs(r3dPoints2DSignedArea(p.count, p.v)); }

TEST(LineClipTest, KeepsTheLeftSide) {
  const r2dV a = {0.5f, -1}, b = {0.5f, 2};  // upward: the left side is u <= 0.5
  r2dPOLY out;
  ASSERT_EQ(r3dClipPoly2DByLine(&a, &b, &kSquare, &out), 0);
  ASSERT_EQ(out.count, 4);
  EXPECT_FLOAT_EQ(area(out), 0.5f);
  for (int i = 0; i < out.count; ++i) EXPECT_LE(out.v[i].x, 0.5f);

  const r2dV c = {2, -1}, d = {2, 2}, e = {-1, -1}, f = {-1, 2};
  r2dPOLY copy{};
  EXPECT_EQ(r3dClipPoly2DByLine(&c, &d, &kSquare, &copy), -1);
  EXPECT_EQ(r3dPoly2DEqual(&copy, &kSquare, 1e-9f), 1);
  EXPECT_EQ(r3dClipPoly2DByLine(&e, &f, &kSquare, &out), 1);  // everything on the right
  const r2dV g = {1, -1}, h = {1, 2};  // the right edge lies on the line
  EXPECT_EQ(r3dClipPoly2DByLine(&g, &h, &kSquare, &copy), -1);
  EXPECT_EQ(copy.count, 4);
  // Source and destination may be one record.
  r2dPOLY inPlace = kSquare;
  ASSERT_EQ(r3dClipPoly2DByLine(&a, &b, &inPlace, &inPlace), 0);
  EXPECT_FLOAT_EQ(area(inPlace), 0.5f);
}

TEST(ConvexClipTest, ReportsACutMadeByAnyEdge) {
  // Only the clip's last edge cuts, then only its first: both are cuts.
  const r2dPOLY clip = poly2({{0.5f, -5}, {5, -5}, {5, 5}, {0.5f, 5}});
  const r2dPOLY rotatedClip = poly2({{0.5f, 5}, {0.5f, -5}, {5, -5}, {5, 5}});
  r2dPOLY out;
  EXPECT_EQ(r3dClipPoly2DByConvex(&kSquare, &clip, &out), 0);
  EXPECT_FLOAT_EQ(area(out), 0.5f);
  EXPECT_EQ(r3dClipPoly2DByConvex(&kSquare, &rotatedClip, &out), 0);
  EXPECT_FLOAT_EQ(area(out), 0.5f);
  const r2dPOLY big = shapes::regular(8, 10);
  EXPECT_EQ(r3dClipPoly2DByConvex(&kSquare, &big, &out), -1);
  const r2dPOLY away = shapes::regular(4, 1, {10, 10});
  EXPECT_EQ(r3dClipPoly2DByConvex(&kSquare, &away, &out), 1);

  const r2dPOLY tri = poly2({{0.1f, 0.1f}, {0.7f, 0.1f}, {0.1f, 0.7f}});
  r2dV centre;
  ASSERT_EQ(r3dClipPoly2DByConvexCentroid(&tri, &big, &centre), 1);
  expectNear(centre, {0.3f, 0.3f});
  EXPECT_EQ(r3dClipPoly2DByConvexCentroid(&tri, &away, &centre), 0);
}

TEST(PlaneClipTest, HorizontalAndDepthPlanes) {
  const r3dPOLY wall = poly3({{0, -1, 0}, {2, -1, 0}, {2, 1, 0}, {0, 1, 0}});
  r3dPOLY out;
  ASSERT_EQ(r3dClipPolyY(1, 0, &wall, &out), 0);
  ASSERT_EQ(out.count, 4);
  int onPlane = 0;
  for (int i = 0; i < out.count; ++i) {
    EXPECT_GE(out.v[i].y, 0);
    onPlane += out.v[i].y == 0.0f;
  }
  EXPECT_EQ(onPlane, 2);
  ASSERT_EQ(r3dClipPolyY(0, 0, &wall, &out), 0);
  for (int i = 0; i < out.count; ++i) EXPECT_LE(out.v[i].y, 0);
  EXPECT_EQ(r3dClipPolyY(1, -1, &wall, &out), -1);  // an edge on the plane is kept, no cut
  EXPECT_EQ(out.count, 4);
  EXPECT_EQ(r3dClipPolyY(1, 2, &wall, &out), 1);

  const r3dPOLY ramp = poly3({{0, 0, 0}, {1, 0, 0}, {1, 0, 4}, {0, 0, 4}});
  ASSERT_EQ(r3dClipPolyAboveZ(1, &ramp, &out), 0);
  for (int i = 0; i < out.count; ++i) EXPECT_GE(out.v[i].z, 1);
  ASSERT_EQ(r3dClipPolyAboveZAlt(12345, 1, &ramp, &out), 0);
  ASSERT_EQ(r3dClipPolyBelowZ(1, &ramp, &out), 0);
  for (int i = 0; i < out.count; ++i) EXPECT_LE(out.v[i].z, 1);
  EXPECT_EQ(r3dClipPolyBelowZ(-1, &ramp, &out), 1);
  // A triangle touching the plane with a vertex keeps it once.
  const r3dPOLY tri = poly3({{0, 0, 0}, {1, 0, 1}, {-1, 0, 1}});
  ASSERT_EQ(r3dClipPolyAboveZ(0, &tri, &out), -1);
  EXPECT_EQ(out.count, 3);
}

TEST(RectClipTest, CodesPassesAndResults) {
  const r3dRECT rect = {0, 0, 1, 1};
  const r2dV probes[] = {{-1, 0.5f}, {0.5f, -1}, {2, 0.5f}, {0.5f, 2}, {0.5f, 0.5f}, {-1, -1}};
  const int codes[] = {1, 8, 4, 2, 0, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r3dOutcode2D(&probes[i], &rect), codes[i]);

  const r2dPOLY big = poly2({{-1, -1}, {2, -1}, {2, 2}, {-1, 2}});
  int bits = 0, passes = 0;
  EXPECT_EQ(r3dRectClipCodes(&big, &rect, &bits, &passes), 0);
  EXPECT_EQ(bits, 15);
  EXPECT_EQ(passes, 4);
  EXPECT_EQ(r3dRectClipCodes(&kSquare, &rect, &bits, &passes), -1);
  const r2dPOLY outline = poly2({{1, 1}, {9, 9}, {0, 0}, {9, 9}});  // V0 and V2 opposite
  r3dRECT fromOutline;
  r3dRectFromOutline(&outline, &fromOutline);
  EXPECT_EQ(fromOutline.x1, 0);
  EXPECT_EQ(fromOutline.y2, 1);
  EXPECT_EQ(r3dOutlineClipCodes(&big, &outline, &bits, &passes), 0);

  r2dPOLY out;
  ASSERT_EQ(r3dClipPoly2DToRect(&big, &rect, &out), 0);
  EXPECT_EQ(out.count, 4);
  EXPECT_FLOAT_EQ(area(out), 1);
  ASSERT_EQ(r3dClipPoly2DToOutline(&kSquare, &outline, &out), -1);
  EXPECT_EQ(r3dPoly2DEqual(&out, &kSquare, 1e-9f), 1);
  const r2dPOLY away = poly2({{5, 5}, {6, 5}, {6, 6}});
  EXPECT_EQ(r3dClipPoly2DToRect(&away, &rect, &out), 1);
  r3dRectClipCodes(&big, &rect, &bits, &passes);
  EXPECT_EQ(r3dClipPoly2DRectPasses(&rect, &big, &out, bits, 3), 1);  // a pass count that does not match
}

TEST(SegmentClipTest, CohenSutherland) {
  const r2dPOLY outline = poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  struct Case {
    r2dV p, q;
    int result;
    r2dV p2, q2;
  } cases[] = {
      {{-1, 0.5f}, {2, 0.5f}, 0, {0, 0.5f}, {1, 0.5f}},            // crossing two sides
      {{-2, 0}, {-1, 1}, 1, {}, {}},                                // wholly left
      {{0.2f, 0.2f}, {0.8f, 0.7f}, -1, {0.2f, 0.2f}, {0.8f, 0.7f}},  // inside
      {{-1, -1}, {2, 2}, 0, {0, 0}, {1, 1}},                        // through two corners
      {{-1, 1.5f}, {1.5f, -1}, 0, {0, 0.5f}, {0.5f, 0}},            // across a corner
      {{-1, 0.5f}, {0.5f, -1}, 1, {}, {}},                          // past the corner
  };
  for (const Case& c : cases) {
    r2dV p2, q2;
    ASSERT_EQ(r3dClipSegmentToRect2D(&c.p, &c.q, &outline, &p2, &q2), c.result) << c.p.x << "," << c.p.y;
    if (c.result == 1) continue;
    expectNear(p2, c.p2);
    expectNear(q2, c.q2);
  }
  // Depth along a screen segment is interpolated in 1/z.
  const r3dV p = {-1, 0.5f, 1}, q = {1, 0.5f, 3};
  r3dV p2, q2;
  ASSERT_EQ(r3dClipScreenSegmentToRect(&p, &q, &outline, &p2, &q2), 0);
  expectNear(p2, {0, 0.5f, 1.5f});
  expectNear(q2, q);
}

TEST(SegmentClipTest, HeightRange) {
  r3dV p = {0, 0, 5}, q = {0, 0, -5};
  EXPECT_EQ(r3dClipSegmentZRange(0, 10, &p, &q), 0);
  expectNear(p, {0, 0, 0});
  expectNear(q, {0, 0, 5});
  p = {0, 0, -5};
  q = {0, 0, 5};
  EXPECT_EQ(r3dClipSegmentZRange(0, 4, &p, &q), 1);
  p = {0, 0, 1};
  q = {0, 0, 2};
  EXPECT_EQ(r3dClipSegmentZRange(0, 4, &p, &q), -1);
  EXPECT_EQ(r3dClipSegmentZRange(3, 4, &p, &q), 1);

  const r2dV pt = {0, 2};
  EXPECT_EQ(r3dBeyondY(1, 3, &pt), 1);
  EXPECT_EQ(r3dBeyondY(1, 1, &pt), 0);
  EXPECT_EQ(r3dBeyondY(0, 1, &pt), 1);
  float a = 1, b = 2;
  r3dOrderDescending(&a, &b);
  EXPECT_EQ(a, 2);
}

// Results that would not fit twenty vertices fail without writing past the
// destination: each destination is a heap record of its exact size, so
// AddressSanitizer sees any write beyond it.
TEST(ClipCapacityTest, OverflowFailsCleanly) {
  const r2dPOLY full = shapes::regular(kR3dPolyCapacity, 1);
  auto dst = std::make_unique<r2dPOLY>();
  const r2dV a = {0.99f, -1}, b = {0.99f, 1};  // cuts off vertex 0: one vertex more
  EXPECT_EQ(r3dClipPoly2DByLine(&a, &b, &full, dst.get()), 1);
  const r2dPOLY nineteen = shapes::regular(kR3dPolyCapacity - 1, 1);
  ASSERT_EQ(r3dClipPoly2DByLine(&a, &b, &nineteen, dst.get()), 0);
  EXPECT_EQ(dst->count, kR3dPolyCapacity);

  // Each side cuts off one vertex.
  const r3dRECT rect = {-0.96f, -0.96f, 0.96f, 0.96f};
  EXPECT_EQ(r3dClipPoly2DToRect(&full, &rect, dst.get()), 1);
  // A twenty-gon turned half a step whose edges each cut off one source vertex.
  const r2dPOLY clip = shapes::regular(kR3dPolyCapacity, 0.98f / std::cos(0.15707963f), {0, 0}, 0.15707963f);
  EXPECT_EQ(r3dClipPoly2DByConvex(&full, &clip, dst.get()), 1);

  r3dPOLY wall{};
  wall.count = kR3dPolyCapacity;
  for (int i = 0; i < kR3dPolyCapacity; ++i) wall.v[i] = {full.v[i].x, full.v[i].y, 0};
  auto dst3 = std::make_unique<r3dPOLY>();
  EXPECT_EQ(r3dClipPolyY(0, 0.99f, &wall, dst3.get()), 1);
  EXPECT_EQ(r3dClipPolyY(1, -2, &wall, dst3.get()), -1);
  EXPECT_EQ(dst3->count, kR3dPolyCapacity);
}

// Clipped areas against GEOS intersections.
TEST(ClipOracleTest, AreasMatchGeos) {
  GeosOracle geos;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-2, 2);
  for (int i = 0; i < 2000; ++i) {
    bool convexSource = i % 3 != 0;
    r2dPOLY src = shapes::randomPolygon(rng, convexSource ? 3 + i % 10 : 3 + i % 6, convexSource, {u(rng), u(rng)});
    GeosOracle::Geom srcGeom = geos.polygon(src);

    r3dRECT rect = {u(rng) - 1.5f, u(rng) - 1.5f, 0, 0};
    rect.x2 = rect.x1 + 3;
    rect.y2 = rect.y1 + 3;
    const r2dPOLY rectPoly = poly2({{rect.x1, rect.y1}, {rect.x2, rect.y1}, {rect.x2, rect.y2}, {rect.x1, rect.y2}});
    double expected = geos.intersectionArea(srcGeom, geos.polygon(rectPoly));
    r2dPOLY out;
    int r = r3dClipPoly2DToRect(&src, &rect, &out);
    ASSERT_NEAR(r == 1 ? 0.0 : area(out), expected, 1e-4 * (1 + expected)) << i;

    if (!convexSource) continue;
    r2dPOLY convex = shapes::randomPolygon(rng, 3 + i % 6, true, {u(rng), u(rng)});
    expected = geos.intersectionArea(srcGeom, geos.polygon(convex));
    // Edge by edge the line clips are exact; the convex clip then merges
    // vertices closer than 0.01, which may shave up to that much off each edge.
    r2dPOLY work = src;
    bool gone = false;
    for (int k = 0; k < convex.count && !gone; ++k)
      gone = r3dClipPoly2DByLine(&convex.v[k], &convex.v[(k + 1) % convex.count], &work, &work) == 1;
    ASSERT_NEAR(gone ? 0.0 : area(work), expected, 1e-4 * (1 + expected)) << i;
    r = r3dClipPoly2DByConvex(&src, &convex, &out);
    float slack = gone ? 0.0f : 0.01f * r3dPoly2DPerimeter(&work);
    ASSERT_NEAR(r == 1 ? 0.0 : area(out), expected, 1e-4 * (1 + expected) + slack) << i;
  }
}

}  // namespace
