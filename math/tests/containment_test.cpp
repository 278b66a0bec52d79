/*
 * Tests whether points fall inside polygons, first with hand-picked points on and near the
 * outline, then with random shapes compared against GEOS. The same square is tried in both
 * windings and in each coordinate plane, because the answer may depend on neither. Points exactly
 * on the outline are settled by fixed rules that differ between the convex, crossing and tolerant
 * forms, so the random comparison leaves out points close to it.
 */
#include "math/r3d/containment.h"

#include <gtest/gtest.h>

#include <random>

#include "geos_oracle.h"
#include "shapes.h"

namespace {

using shapes::poly2;
using shapes::poly3;

// Counter-clockwise; the next constant holds the same corners in clockwise order.
const r2dPOLY kSquare = poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
const r2dPOLY kSquareCW = poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}});

// The convex form counts the outline as inside, and t widens it outwards: x = 1.01 is outside at t
// = 0 and inside at t = 0.02.
TEST(ContainmentTest, ConvexTestTakesEitherWinding) {
  struct Case {
    r2dV p;
    float t;
    int inside;
  } cases[] = {{{0.5f, 0.5f}, 0, 1}, {{1, 0.5f}, 0, 1}, {{1.01f, 0.5f}, 0, 0}, {{1.01f, 0.5f}, 0.02f, 1},
               {{0, 0}, 0, 1},       {{-0.5f, 2}, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(r3dIsPointInConvexPolygon2D(&kSquare, &c.p, c.t), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(r3dIsPointInConvexPolygon2D(&kSquareCW, &c.p, c.t), c.inside) << c.p.x << "," << c.p.y;
  }
  // Fewer than three vertices enclose nothing, so the answer is 0 even for a point on the segment
  // with a tolerance of 1.
  const r2dPOLY two = poly2({{0, 0}, {1, 0}});
  const r2dV p = {0.5f, 0};
  EXPECT_EQ(r3dIsPointInConvexPolygon2D(&two, &p, 1), 0);
}

// The crossing rule is half open: the left and bottom edges belong to the square, the right and
// top edges do not. Squares laid side by side therefore claim a point on a shared edge once.
TEST(ContainmentTest, CrossingRuleOnTheBoundary) {
  struct Case {
    r2dV p;
    int inside;
  } cases[] = {{{0.5f, 0.5f}, 1}, {{0, 0.5f}, 1}, {{1, 0.5f}, 0}, {{0.5f, 0}, 1},
               {{0.5f, 1}, 0},    {{2, 0.5f}, 0}, {{-1, 0.5f}, 0}};
  const r3dPOLY ground = shapes::onGround(kSquare);
  // The square is copied into the XY and YZ planes at 7, while the queries below use -3 and 0 for
  // that coordinate. They agree only if the coordinate across the plane is ignored.
  r3dPOLY wall{}, side{};
  wall.count = side.count = 4;
  for (int i = 0; i < 4; ++i) {
    wall.v[i] = {kSquare.v[i].x, kSquare.v[i].y, 7};  // XY
    side.v[i] = {7, kSquare.v[i].x, kSquare.v[i].y};  // YZ
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(r3dIsPointInPoly2D(&kSquare, &c.p), c.inside);
    EXPECT_EQ(r3dIsPointInPoly2D(&kSquareCW, &c.p), c.inside);
    const r3dV g = {c.p.x, 5, c.p.y}, w = {c.p.x, c.p.y, -3}, s = {0, c.p.x, c.p.y};
    EXPECT_EQ(r3dIsPointInPolyXZ(&ground, &g), c.inside);
    EXPECT_EQ(r3dIsPointInPolyXY(&wall, &w), c.inside);
    EXPECT_EQ(r3dIsPointInPolyYZ(&side, &s), c.inside);
  }
  // Value initialisation leaves the count at zero, and a polygon without vertices contains
  // nothing, with or without a tolerance.
  r3dPOLY empty{};
  const r3dV origin = {0, 0, 0};
  EXPECT_EQ(r3dIsPointInPolyXZ(&empty, &origin), 0);
  EXPECT_EQ(r3dIsPointInPolyXZTol(&empty, &origin, 1), 0);
}

TEST(ContainmentTest, TolerantFormsAndPlaneChoice) {
  const r3dPOLY ground = shapes::onGround(kSquare);
  const r3dV near = {1.05f, 3, 0.5f}, farther = {1.2f, 3, 0.5f};
  EXPECT_EQ(r3dIsPointInPolyXZTol(&ground, &near, 0.1f), 1);
  EXPECT_EQ(r3dIsPointInPolyXZTol(&ground, &farther, 0.1f), 0);
  EXPECT_EQ(r3dIsPointInPolyXZ(&ground, &near), 0);
  // The crossing rule leaves the right edge out, but any small tolerance brings it back in.
  const r3dV onRight = {1, 0, 0.5f};
  EXPECT_EQ(r3dIsPointInPolyXZTol(&ground, &onRight, 1e-6f), 1);

  // The plane the normal faces most, with its tie rules.
  struct Case {
    r3dV normal, p;
    int inside;
  } cases[] = {
      {{0, 1, 0}, {0.5f, 9, 0.5f}, 1},       // XZ
      {{0.7f, 0.7f, 0}, {0.5f, 9, 0.5f}, 1},  // x = y above z: XZ
      {{1, 0, 0}, {0.5f, 9, 0.5f}, 0},        // YZ sees the outline as a line
      {{0.6f, 0, 0.6f}, {0.5f, 9, 0.5f}, 0},  // x = z above y: XY
      {{1, 1, 1}, {0.5f, 9, 0.5f}, 0},        // all equal: XY
  };
  // The result reveals the plane that was chosen: only XZ shows the ground square as an area, and
  // y = 9 keeps the point off the line seen in the other two.
  for (const Case& c : cases) EXPECT_EQ(r3dIsPointInPolyByNormal(&ground, &c.p, &c.normal, 1e-6f), c.inside);

  // No normal is passed here, so it has to come from the vertices. Its y and z parts are equally
  // large, and both XY and XZ show a unit square, so either choice gives the same answers.
  const r3dPOLY tilted = poly3({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}});  // faces (0, -1, 1)
  const r3dV mid = {0.5f, 0.5f, 0.5f}, off = {1.5f, 0.5f, 0.5f};
  EXPECT_EQ(r3dIsPointInPolygon(&tilted, &mid, 1e-6f), 1);
  EXPECT_EQ(r3dIsPointInPolygon(&tilted, &off, 1e-6f), 0);
}

// Random convex and star-shaped outlines against GEOS, skipping points within
// 1e-3 of the outline.
TEST(ContainmentOracleTest, AgreesWithGeosAwayFromTheOutline) {
  GeosOracle geos;
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> u(-4, 4);
  int compared = 0;
  for (int shape = 0; shape < 300; ++shape) {
    bool convex = shape % 2 == 0;
    // Vertex counts run from 3 to 20. Because even shapes are convex, those get the odd counts and
    // the star-shaped ones the even counts.
    r2dPOLY poly = shapes::randomPolygon(rng, 3 + shape % 18, convex);
    GeosOracle::Geom area = geos.polygon(poly);
    GeosOracle::Geom ring = geos.outline(poly);
    r3dPOLY ground = shapes::onGround(poly);
    for (int i = 0; i < 50; ++i) {
      r2dV p = {u(rng), u(rng)};
      GeosOracle::Geom point = geos.point(p);
      // The distance is taken to the ring because the distance to the area would be 0 for each
      // inner point. The band of 1e-3 is also wider than the tolerance 1e-4 used below, so the
      // tolerant form must agree with GEOS too.
      if (geos.distance(point, ring) < 1e-3) continue;
      int inside = geos.contains(area, point);
      const r3dV g = {p.x, 0, p.y};
      ASSERT_EQ(r3dIsPointInPoly2D(&poly, &p), inside) << shape << " " << p.x << "," << p.y;
      ASSERT_EQ(r3dIsPointInPolyXZ(&ground, &g), inside);
      ASSERT_EQ(r3dIsPointInPolyXZTol(&ground, &g, 1e-4f), inside);
      // The convex form is only asked about convex shapes, since a star's notches break its
      // assumption.
      if (convex) {
        ASSERT_EQ(r3dIsPointInConvexPolygon2D(&poly, &p, 0), inside);
      }
      ++compared;
    }
  }
  // Of 15000 points drawn, at least 12001 must survive the skip, so the test cannot pass by
  // comparing next to nothing.
  EXPECT_GT(compared, 12000);
}

}  // namespace
