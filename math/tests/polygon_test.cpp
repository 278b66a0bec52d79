/*
 * Checks the orientation, triangle and polygon functions on small shapes whose results can be
 * worked out by hand. Results come back as return codes and through output pointers, so several
 * cases fill the outputs with a marker first to show whether a call wrote them. Two sign
 * conventions meet here: a counter-clockwise turn has orientation code -1, but a counter-clockwise
 * polygon has a positive signed area. Functions that edit a polygon work in place, so they are
 * given copies of the shared squares.
 */
#include "math/r3d/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "math/r3d/matrix.h"
#include "math/r3d/orient.h"
#include "shapes.h"

namespace {

using shapes::expectNear;
using shapes::poly2;
using shapes::poly3;

// The two flat squares have the same corners in opposite order, which separates signed results (1
// and -1) from unsigned ones.
const r2dPOLY kSquareCCW = poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
const r2dPOLY kSquareCW = poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
const r3dPOLY kSquare3 = poly3({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});

TEST(OrientTest, CodesAndTolerance) {
  const r2dV o = {0, 0}, x = {1, 0}, y = {0, 1}, far = {2, 0};
  struct Case {
    r2dV p, q, r;
    float t;
    int expected;
  } cases[] = {{o, x, far, 0, 0}, {o, x, y, 0, -1}, {o, x, y, 1, 0}, {o, y, x, 0, 1}, {o, y, x, 0.99f, 1}};
  // The cross product of o, x, y is 1. A tolerance of 1 already gives code 0, so the limit itself
  // counts as straight, while 0.99 still reports a turn.
  for (const Case& c : cases) EXPECT_EQ(r3dOrient2D(&c.p, &c.q, &c.r, c.t), c.expected);

  // The y values differ on purpose: seen in x and z the points are (0, 0), (1, 0) and (0, 1), and
  // height must not matter.
  const r3dV p = {0, 5, 0}, q = {1, -2, 0}, r = {0, 7, 1};
  EXPECT_EQ(r3dOrientXZ(&p, &q, &r, 0), -1);
  EXPECT_EQ(r3dOrientXZ(&p, &r, &q, 0), 1);
  const r3dV o3 = {0, 0, 0}, x3 = {1, 0, 0}, y3 = {0, 1, 0}, z3 = {0, 0, 1};
  EXPECT_EQ(r3dOrientXY(&o3, &x3, &y3, 0), -1);
  EXPECT_EQ(r3dOrientYZ(&o3, &y3, &z3, 0), -1);
  // Without its x coordinate x3 falls on the origin, so two of the three points coincide and there
  // is no turn.
  EXPECT_EQ(r3dOrientYZ(&o3, &x3, &z3, 0), 0);
}

// The codes are -1 inside, 0 on an edge or corner within the tolerance, and 1 outside. The
// triangle has to be counter-clockwise for them to hold.
TEST(OrientTest, PointInTriangle) {
  const r2dV q = {0, 0}, r = {2, 0}, s = {0, 2};
  struct Case {
    r2dV p;
    int expected;
  } cases[] = {{{0.5f, 0.5f}, -1}, {{1, 0}, 0}, {{0, 0}, 0}, {{3, 3}, 1}, {{-0.1f, 1}, 1}};
  for (const Case& c : cases) EXPECT_EQ(r3dPointInTriangle2D(&c.p, &q, &r, &s, 1e-6f), c.expected);
  const r2dV inside = {0.5f, 0.5f};
  EXPECT_EQ(r3dPointInTriangle2D(&inside, &q, &s, &r, 1e-6f), 1);  // clockwise: everything outside
}

TEST(OrientTest, TriangleMeasuresAndDegeneracy) {
  const r2dV a = {0, 0}, b = {2, 0}, c = {0, 2};
  // The cross product is twice the area: legs of 2 and 2 give 4, and an area of 2.
  EXPECT_EQ(r3dTriangle2DCross(&a, &b, &c), 4);
  EXPECT_EQ(r3dTriangle2DSignedArea(&a, &c, &b), -2);
  // This is the area squared, 2 * 2; that it equals the cross product above comes from the chosen
  // size.
  EXPECT_EQ(r3dTriangle2DAreaSq(&a, &b, &c), 4);
  const r3dV p = {0, 0, 0}, q = {2, 0, 0}, r = {0, 0, 2}, s = {0, 2, 0};
  EXPECT_EQ(r3dTriangleSignedAreaXZ(&p, &q, &r), 2);
  EXPECT_EQ(r3dTriangleSignedAreaXY(&p, &q, &s), 2);
  EXPECT_EQ(r3dTriangleSignedAreaYZ(&p, &s, &r), 2);
  EXPECT_EQ(r3dTriangleAreaSq(&p, &q, &r), 4);

  const r3dPOLY line = poly3({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
  EXPECT_EQ(r3dTriangleIsDegenerate(&line, 1e-6f), 1);
  EXPECT_EQ(r3dTriangleIsDegenerate(&kSquare3, 1e-6f), 0);
  const r2dPOLY line2 = poly2({{0, 0}, {1, 1}, {3, 3}});
  EXPECT_EQ(r3dTriangle2DIsDegenerate(&line2, 1e-6f), 1);
  EXPECT_EQ(r3dTriangle2DIsDegenerate(&kSquareCCW, 1e-6f), 0);

  // Split into triangles V0 V1 V2 and V0 V2 V3, this polygon is flat in the first one and
  // repeated3 in the second, so a check that stopped after one triangle would be caught.
  const r2dPOLY repeated = poly2({{0, 0}, {1, 0}, {1, 0}, {1, 1}});
  EXPECT_EQ(r3dPoly2DHasDegenerateFan(&repeated, 1e-6f), 1);
  EXPECT_EQ(r3dPoly2DHasDegenerateFan(&kSquareCCW, 1e-6f), 0);
  const r3dPOLY repeated3 = poly3({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}});
  EXPECT_EQ(r3dPolyHasDegenerateFan(&repeated3, 1e-6f), 1);
  EXPECT_EQ(r3dPolyHasDegenerateFan(&kSquare3, 1e-6f), 0);
  // Two vertices form no triangle, so nothing is degenerate even though they coincide.
  const r3dPOLY two = poly3({{0, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(r3dPolyHasDegenerateFan(&two, 1e-6f), 0);
}

TEST(PolygonTest, Normals) {
  r3dV n;
  r3dPolygonNormal(&kSquare3, &n);
  expectNear(n, {0, 0, 1});
  const r3dPOLY line = poly3({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // The nines show that the plain version writes a zero vector for a line; the robust version
  // tested further down leaves its output alone instead.
  n = {9, 9, 9};
  r3dPolygonNormal(&line, &n);
  expectNear(n, {0, 0, 0});
  EXPECT_EQ(r3dPolygonNormalChecked(&line, &n), 0);
  EXPECT_EQ(r3dPolygonNormalChecked(&kSquare3, &n), 1);
  const r3dPOLY big = poly3({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  r3dPolygonNormalRaw(&big, &n);
  // The raw normal is not scaled to unit length: it is twice the triangle's area of 2.
  expectNear(n, {0, 0, 4});
  // Swapping the last two vertices reverses the winding, and with it the normal.
  EXPECT_EQ(r3dTriangleNormal(&big.v[0], &big.v[2], &big.v[1], &n), 1);
  expectNear(n, {0, 0, -1});
  EXPECT_EQ(r3dTriangleNormal(&line.v[0], &line.v[1], &line.v[2], &n), 0);
}

TEST(PolygonTest, RobustNormalSkipsCoincidentAndCollinearVertices) {
  const r3dV o = {5, 5, 5};
  // Floats near 5 are about 5e-7 apart, so 5 + 1e-7 rounds to 5 and V1 coincides with V0. The next
  // two vertices lie on one line with V0, and only (7, 6, 5) gives the polygon a plane.
  const r3dPOLY poly = poly3({o, {5 + 1e-7f, 5, 5}, {6, 5, 5}, {7, 5, 5}, {7, 6, 5}});
  r3dV n = {};
  ASSERT_EQ(r3dPolygonNormalRobust(&poly, &n, 1e-6f), 1);
  expectNear(n, {0, 0, 1});
  ASSERT_EQ(r3dPolygonNormalRobustDefault(&poly, &n), 1);

  // The refused shapes are one repeated point, points on a line, and too few vertices.
  struct Case {
    r3dPOLY poly;
  } refused[] = {{poly3({o, o, o, o})}, {poly3({o, {6, 5, 5}, {8, 5, 5}})}, {poly3({o, {6, 5, 5}})}};
  for (const Case& c : refused) {
    n = {9, 9, 9};
    EXPECT_EQ(r3dPolygonNormalRobust(&c.poly, &n, 1e-6f), 0);
    expectNear(n, {9, 9, 9});
  }
}

TEST(PolygonTest, PointOnRay) {
  // The direction is not of unit length. Points behind the start are rejected, but the start
  // itself and a point only 1e-7 from it count as on the ray.
  const r3dV o = {0, 0, 0}, d = {2, 0, 0};
  struct Case {
    r3dV p;
    int expected;
  } cases[] = {{{5, 0, 0}, 1}, {{-5, 0, 0}, 0}, {{1e-7f, 0, 0}, 1}, {{1, 1, 0}, 0}, {{0, 0, 0}, 1}};
  for (const Case& c : cases) EXPECT_EQ(r3dPointOnRayDefault(&o, &d, &c.p), c.expected) << c.p.x;
  // The point lies 0.01 off the ray, ten times the tolerance, and is still accepted, so the
  // tolerance is not a plain distance. The cosine of the angle between the two is about 0.99995.
  const r3dV slightly = {1, 0.01f, 0};
  EXPECT_EQ(r3dPointOnRay(&o, &d, &slightly, 1e-3f), 1);
}

TEST(PolygonTest, AreasAndCentroids) {
  EXPECT_FLOAT_EQ(r3dPoints2DSignedArea(4, kSquareCCW.v), 1);
  EXPECT_FLOAT_EQ(r3dPoints2DSignedArea(4, kSquareCW.v), -1);
  EXPECT_EQ(r3dPoints2DSignedArea(0, kSquareCW.v), 0);
  EXPECT_FLOAT_EQ(r3dPoly2DArea(&kSquareCCW), 1);
  EXPECT_FLOAT_EQ(r3dPoly2DArea(&kSquareCW), 1);
  EXPECT_FLOAT_EQ(r3dPolyArea(&kSquare3), 1);

  r2dV c;
  float area;
  // Clockwise order makes the area negative but does not move the centroid, because the sign
  // cancels in the division.
  ASSERT_EQ(r3dPoints2DCentroid(4, kSquareCW.v, &c, &area), 1);
  EXPECT_FLOAT_EQ(c.x, 0.5f);
  EXPECT_FLOAT_EQ(c.y, 0.5f);
  EXPECT_FLOAT_EQ(area, -1);
  const r2dPOLY line = poly2({{0, 0}, {1, 1}, {2, 2}});
  // On a zero area or an empty list this version returns 0 and leaves both outputs at 7.
  c = {7, 7};
  area = 7;
  EXPECT_EQ(r3dPoints2DCentroid(3, line.v, &c, &area), 0);
  EXPECT_EQ(c.x, 7);
  EXPECT_EQ(area, 7);
  EXPECT_EQ(r3dPoints2DCentroid(0, line.v, &c, &area), 0);

  const r2dPOLY tri = poly2({{0, 0}, {3, 0}, {0, 3}});
  r3dPoly2DCentroid(&tri, &c, &area);
  EXPECT_FLOAT_EQ(c.x, 1);
  EXPECT_FLOAT_EQ(area, 4.5f);
  // Three vertices on a line still give their mean, (0 + 1 + 2) / 3 = 1, with area 0.
  r3dPoly2DCentroid(&line, &c, &area);
  EXPECT_FLOAT_EQ(c.x, 1);
  EXPECT_EQ(area, 0);
  // With four vertices on a line the zero total area turns the centroid into NaN. Callers that may
  // meet flat polygons can use r3dPoints2DCentroid, which reports the failure. The area pointer
  // may be null.
  const r2dPOLY line4 = poly2({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  r3dPoly2DCentroid(&line4, &c, nullptr);
  EXPECT_TRUE(std::isnan(c.x));
  // The L shape is a 2 x 1 and a 1 x 1 rectangle: x = (2 * 1 + 1 * 0.5) / 3 = 5/6. Its vertices
  // average to 1, so a plain mean would not pass.
  const r2dPOLY ell = poly2({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  r3dPoly2DCentroid(&ell, &c, &area);
  EXPECT_FLOAT_EQ(area, 3);
  EXPECT_FLOAT_EQ(c.x, 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(c.y, 5.0f / 6.0f);
  ASSERT_EQ(r3dPoints2DCentroid(6, ell.v, &c, &area), 1);
  EXPECT_FLOAT_EQ(c.x, 5.0f / 6.0f);

  r3dPOLY raised = kSquare3;
  // Moves the square into the plane y = 2, so the centroid cannot depend on the polygon facing z.
  for (int i = 0; i < 4; ++i) raised.v[i] = {raised.v[i].x, 2, raised.v[i].y};
  r3dV c3;
  r3dPolygonCentroid(&raised, &c3, &area);
  expectNear(c3, {0.5f, 2, 0.5f});
  EXPECT_FLOAT_EQ(area, 1);
  const r3dPOLY tri3 = poly3({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
  r3dPolygonCentroid(&tri3, &c3, nullptr);
  expectNear(c3, {1, 1, 0});
}

TEST(PolygonTest, PerimeterDiameterBounds) {
  EXPECT_FLOAT_EQ(r3dPoly2DPerimeter(&kSquareCCW), 4);
  EXPECT_FLOAT_EQ(r3dPolyPerimeter(&kSquare3), 4);
  r2dV a = {9, 9}, b = {9, 9};
  // The end points are written only if both pointers are given; here a keeps its 9.
  EXPECT_FLOAT_EQ(r3dPoly2DDiameter(&kSquareCCW, &a, nullptr), std::sqrt(2.0f));
  EXPECT_EQ(a.x, 9);
  EXPECT_FLOAT_EQ(r3dPoly2DDiameter(&kSquareCCW, &a, &b), std::sqrt(2.0f));
  EXPECT_EQ(a.x, 0);  // the first of the equal pairs: V0 and V2
  EXPECT_EQ(b.x, 1);
  EXPECT_EQ(b.y, 1);
  r3dV p, q;
  EXPECT_FLOAT_EQ(r3dPolyDiameter(&kSquare3, &p, &q), std::sqrt(2.0f));
  const r2dPOLY one = poly2({{1, 1}});
  EXPECT_EQ(r3dPoly2DDiameter(&one, nullptr, nullptr), 0);

  r3dPOLY empty{};
  r3dV lo, hi;
  // With no vertices the bounds keep their starting values, so lo ends up above hi. Callers must
  // not take that for a real box.
  r3dPolyBounds(&empty, &lo, &hi);
  expectNear(lo, {2000000, 2000000, 2000000});
  expectNear(hi, {-2000000, -2000000, -2000000});
  r3dPolyBounds(&kSquare3, &lo, &hi);
  expectNear(lo, {0, 0, 0});
  expectNear(hi, {1, 1, 0});
  r2dV lo2, hi2;
  r3dPoly2DBounds(&kSquareCW, &lo2, &hi2);
  EXPECT_EQ(hi2.x, 1);
  EXPECT_EQ(lo2.y, 0);
}

TEST(PolygonTest, Winding) {
  r2dPOLY p = poly2({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  EXPECT_EQ(r3dPoly2DReverse(&p), 5);
  // The cycle is reversed but begins at the old V2: vertices 0 and 2 trade places, 1 stays, and 3
  // and 4 trade places. Stored vertex indices are therefore no longer valid after a reversal.
  const float order[] = {2, 1, 0, 4, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.v[i].x, order[i]);
  r3dPOLY p3 = kSquare3;
  r3dPolyReverse(&p3);
  EXPECT_EQ(p3.v[0].x, 1);
  EXPECT_EQ(p3.v[0].y, 1);
  EXPECT_EQ(p3.v[3].y, 1);
  EXPECT_EQ(p3.v[3].x, 0);

  r2dPOLY cw = kSquareCW;
  // The return value is the vertex count after a reversal, -1 if the order was already right, and
  // 0 if no decision was made.
  EXPECT_EQ(r3dPoly2DMakeCCW(&cw), 4);
  EXPECT_FLOAT_EQ(r3dPoints2DSignedArea(4, cw.v), 1);
  r2dPOLY ccw = kSquareCCW;
  EXPECT_EQ(r3dPoly2DMakeCCW(&ccw), -1);
  EXPECT_EQ(ccw.v[1].x, 1);
  // The first three vertices are on a line and the result is 0, although the whole polygon has a
  // signed area of -1. A return of 0 therefore does not promise counter-clockwise order.
  r2dPOLY flatStart = poly2({{0, 0}, {1, 0}, {2, 0}, {1, -1}});
  EXPECT_EQ(r3dPoly2DMakeCCW(&flatStart), 0);

  // The L shape separates the first two checks: it turns clockwise at (1, 1), yet no edges cross.
  // Two vertices have no turn that could fail the convex check, but they are not a simple polygon.
  struct Case {
    r2dPOLY poly;
    int convex, simple, crossed;
  } cases[] = {
      {kSquareCCW, 1, 1, 0},
      {kSquareCW, 0, 0, 0},
      {poly2({{0.7f, 0.7f}, {1, 0}, {1, 1}, {0, 1}}), 1, 1, 0},  // the only clockwise turn is at V0
      {poly2({{0, 0}, {1, 1}, {1, 0}, {0, 1}}), 0, 0, 1},         // a bow-tie
      {poly2({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 0, 1, 0},
      {poly2({{0, 0}, {1, 0}}), 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r3dPoly2DIsConvexCCW(&c.poly), c.convex);
    EXPECT_EQ(r3dPoly2DIsSimpleCCW(&c.poly), c.simple);
    EXPECT_EQ(r3dQuad2DIsSelfIntersecting(&c.poly), c.crossed);
  }
}

TEST(PolygonTest, RemoveDuplicates) {
  r2dPOLY p = poly2({{0, 0}, {0.005f, 0}, {1, 0}, {1, 1}, {0, 0.001f}});
  EXPECT_EQ(r3dPoly2DRemoveDuplicates(&p), 1);
  ASSERT_EQ(p.count, 3);
  // Of two close vertices the later one stays, so (0, 0) gives way to (0.005, 0). The polygon is
  // closed, so the last vertex, 0.001 from the first, goes as well.
  EXPECT_EQ(p.v[0].x, 0.005f);
  EXPECT_EQ(p.v[1].x, 1);
  EXPECT_EQ(p.v[2].y, 1);
  // A return of 0 says too few vertices remain, not that nothing changed: the single vertex is
  // removed, while the two distinct ones of the pair below stay.
  r2dPOLY one = poly2({{3, 3}});
  EXPECT_EQ(r3dPoly2DRemoveDuplicates(&one), 0);
  EXPECT_EQ(one.count, 0);
  r3dPOLY p3 = poly3({{0, 0, 0}, {1, 0, 0}, {1, 0, 0.009f}, {1, 1, 0}, {0, 0, 0}});
  EXPECT_EQ(r3dPolyRemoveDuplicates(&p3), 1);
  EXPECT_EQ(p3.count, 3);
  r3dPOLY pair = poly3({{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(r3dPolyRemoveDuplicates(&pair), 0);
  EXPECT_EQ(pair.count, 2);
}

TEST(PolygonTest, CopiesAndConversions) {
  const r3dPOLY src = poly3({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  r2dPOLY p2;
  r3dPolyToPoly2DXY(&src, &p2);
  EXPECT_EQ(p2.count, 3);
  EXPECT_EQ(p2.v[1].x, 4);
  EXPECT_EQ(p2.v[1].y, 5);
  // The second kept axis becomes the 2D y, so y holds the z value 9 here.
  r3dPolyToPoly2DXZ(&src, &p2);
  EXPECT_EQ(p2.v[2].y, 9);
  r3dPolyToPoly2DYZ(&src, &p2);
  EXPECT_EQ(p2.v[0].x, 2);
  // The first vertex goes from (2, 3) to (3, 2); each conversion back puts 0 in the axis it lacks.
  r3dPoly2DSwapXY(&p2);
  EXPECT_EQ(p2.v[0].x, 3);
  r3dPOLY back;
  r3dPoly2DToPolyXY(&p2, &back);
  expectNear(back.v[0], {3, 2, 0});
  r3dPoly2DToPolyXZ(&p2, &back);
  expectNear(back.v[0], {3, 0, 2});
  r3dPoly2DToPolyYZ(&p2, &back);
  expectNear(back.v[0], {0, 3, 2});
  EXPECT_EQ(back.count, 3);

  r3dPOLY copy;
  // The copy takes its destination first, unlike the conversions above, which take the source
  // first.
  r3dPolyCopy(&copy, &src);
  EXPECT_EQ(r3dPolyEqual(&copy, &src, 1e-6f), 1);
  copy.v[2].z += 0.01f;
  EXPECT_EQ(r3dPolyEqual(&copy, &src, 0.1f), 1);
  EXPECT_EQ(r3dPolyEqual(&copy, &src, 0.001f), 0);
  // Different counts are never equal here, even though the tolerance would accept the vertices.
  copy.count = 2;
  EXPECT_EQ(r3dPolyEqual(&copy, &src, 1.0f), 0);
  r2dPOLY copy2;
  r3dPoly2DCopy(&copy2, &kSquareCCW);
  EXPECT_EQ(r3dPoly2DEqual(&copy2, &kSquareCCW, 1e-6f), 1);

  r3dMATR m = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 20, 30, 1}}};
  r3dPOLY moved = src;
  // Source and destination are the same polygon, so each vertex must be read in full before it is
  // written: (1, 2, 3) becomes (13, 22, 29).
  r3dPolyTransform(&moved, &moved, &m);
  expectNear(moved.v[0], {1 * 0 + 3 * 1 + 10, 2 + 20, -1 + 30});
}

TEST(PolygonTest, DuplicatesHoldExactlyTheirVertices) {
  const r3dPOLY src = poly3({{1, 2, 3}, {4, 5, 6}});
  r3dPOLY* d = r3dPolyDuplicate(&src);
  ASSERT_NE(d, nullptr);
  // The block is aligned to 16 bytes, and it goes back through the free function that matches its
  // type.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % 16, 0u);
  EXPECT_EQ(d->count, 2);
  expectNear(d->v[1], {4, 5, 6});
  r3dPolyFree(d);
  r2dPOLY* d2 = r3dPoly2DDuplicate(&kSquareCCW);
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(d2->count, 4);
  EXPECT_EQ(d2->v[3].y, 1);
  r3dPoly2DFree(d2);
}

TEST(PolygonTest, CorruptCountsNeverReachPastTheRecord) {
  r3dPOLY big{};
  // The count is far beyond the array, so both copies must cut it down to the capacity before they
  // touch the vertices.
  big.count = 1000;
  r3dPOLY dst;
  r3dPolyCopy(&dst, &big);
  EXPECT_EQ(dst.count, kR3dPolyCapacity);
  r3dPOLY* d = r3dPolyDuplicate(&big);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->count, kR3dPolyCapacity);
  r3dPolyFree(d);
  r2dPOLY negative{};
  // A negative count is treated as empty, and removing duplicates also stores the corrected count
  // of 0.
  negative.count = -5;
  EXPECT_EQ(r3dPoly2DArea(&negative), 0);
  EXPECT_EQ(r3dPoly2DRemoveDuplicates(&negative), 0);
  EXPECT_EQ(negative.count, 0);
}

}  // namespace
