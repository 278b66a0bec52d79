/*
 * Checks the ray, line, segment, circle and polygon-cut functions against cases worked out by
 * hand, in 3D, in the XZ plane and in plain 2D. The functions return a hit flag or a crossing
 * count and write points and parameters through output pointers, so the tests look at the return
 * value first and then at the outputs. The plane and polygon tests share one constant floor square
 * and its normal; the others build their own shapes. No test leaves state behind for another, so
 * they can run in any order.
 */
#include "math/r3d/intersect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shapes.h"

namespace {

using shapes::expectNear;
using shapes::poly2;
using shapes::poly3;

// The unit square in the plane y = 0, counter-clockwise seen from above.
const r3dPOLY kFloor = poly3({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
// The normal that kFloor's winding gives: (0, 0, 1) x (1, 0, 1) = (0, 1, 0). Reordering the
// vertices would part the two, and the calls that take no normal would then disagree with those
// that do.
const r3dV kUp = {0, 1, 0};

// Runs each origin and direction through every form of the plane test, so that a change to one
// form that breaks its agreement with the others shows up by case name.
TEST(PlaneHitTest, FormsAgreeOnSidesAndRanges) {
  const r3dV above = {0.5f, 2, 0.5f}, below = {0.5f, -2, 0.5f}, down = {0, -1, 0}, up = {0, 1, 0};
  // The slope of 1e-7 is not zero, yet the case expects a miss even from the line forms. The
  // parallel check therefore needs a tolerance: an exact test against zero would report a hit at t
  // = -2 / 1e-7, about twenty million units back.
  const r3dV flat = {1, 1e-7f, 0};
  struct Case {
    const char* name;
    const r3dV *origin, *dir;
    // front wants the origin on the normal's side and the direction against the normal. sidedOne
    // and sidedTwo are the same call with its flag at 0 and 1, where 1 also accepts a ray coming
    // from behind. line ignores the sign of t, so only the parallel case fails, and forward
    // accepts either side as long as the plane lies ahead.
    int front, sidedOne, sidedTwo, line, forward;
  } cases[] = {
      {"from the front", &above, &down, 1, 1, 1, 1, 1},
      {"away from the front", &above, &up, 0, 0, 0, 1, 0},
      {"from behind toward the plane", &below, &up, 0, 0, 1, 1, 1},
      {"behind, pointing against the normal", &below, &down, 0, 0, 0, 1, 0},
      {"parallel", &above, &flat, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r3dV p;
    float t;
    EXPECT_EQ(r3dRayPlaneFront(c.origin, c.dir, &kFloor.v[0], &kUp, &p, &t), c.front);
    EXPECT_EQ(r3dRayPlaneFrontPoly(c.origin, c.dir, &kFloor, nullptr, &kUp), c.front);
    EXPECT_EQ(r3dRayPlaneFrontPolyT(c.origin, c.dir, &kFloor, nullptr, &kUp, nullptr), c.front);
    EXPECT_EQ(r3dRayPlaneSided(c.origin, c.dir, &kFloor, 0, nullptr, &kUp, nullptr), c.sidedOne);
    EXPECT_EQ(r3dRayPlaneSided(c.origin, c.dir, &kFloor, 1, nullptr, &kUp, nullptr), c.sidedTwo);
    EXPECT_EQ(r3dLinePlane(c.origin, c.dir, &kFloor.v[0], &kUp, &p, &t), c.line);
    EXPECT_EQ(r3dLinePlaneSimple(c.origin, c.dir, &kFloor.v[0], &kUp, nullptr), c.line);
    EXPECT_EQ(r3dLinePlanePoly(c.origin, c.dir, &kFloor, nullptr, &kUp), c.line);
    EXPECT_EQ(r3dLinePlanePolyT(c.origin, c.dir, &kFloor, nullptr, &kUp, nullptr), c.line);
    EXPECT_EQ(r3dRayPlaneForward(c.origin, c.dir, &kFloor.v[0], &kUp, nullptr, nullptr), c.forward);
    // This call and the next get no normal argument, so the side has to come from the polygon
    // itself.
    EXPECT_EQ(r3dRayPolygonPlaneFront(c.origin, c.dir, &kFloor, nullptr), c.front);
    EXPECT_EQ(r3dLinePolygonPlane(c.origin, c.dir, &kFloor, nullptr), c.line);
  }
}

TEST(PlaneHitTest, PointsAndParameters) {
  const r3dV o = {0.25f, 3, 0.5f}, d = {0, -2, 0};
  r3dV p;
  float t = 0;
  // The parameter counts multiples of the direction, not distance: from height 3 with a step of -2
  // the plane is reached at t = 3 / 2, although the distance is 3.
  ASSERT_EQ(r3dRayPlaneFront(&o, &d, &kFloor.v[0], &kUp, &p, &t), 1);
  EXPECT_FLOAT_EQ(t, 1.5f);
  expectNear(p, {0.25f, 0, 0.5f});
  const r3dV away = {0, 2, 0};
  // A line runs both ways, so pointing away still hits, at a negative parameter: 3 + 2t = 0 gives
  // t = -1.5.
  ASSERT_EQ(r3dLinePlane(&o, &away, &kFloor.v[0], &kUp, &p, &t), 1);
  EXPECT_FLOAT_EQ(t, -1.5f);
  // Outputs stay untouched on a miss.
  p = {9, 9, 9};
  // The nines are values no hit here would produce, so any write on the miss would show.
  t = 9;
  EXPECT_EQ(r3dRayPlaneFront(&o, &away, &kFloor.v[0], &kUp, &p, &t), 0);
  EXPECT_EQ(t, 9);
  expectNear(p, {9, 9, 9});

  const r3dV slope = {0, 1, 1};  // the plane y = -z through the origin
  const r3dV origin = {0, 0, 0}, q = {3, 5, 2};
  // Only q's x and z matter. At z = 2 the plane y = -z is at height -2, and q's own height of 5
  // plays no part.
  ASSERT_EQ(r3dVerticalLinePlane(&q, &origin, &slope, &p), 1);
  expectNear(p, {3, -2, 2});
  // A normal without a y part means an upright plane, which a vertical line either never meets or
  // lies in, so there is no single point to return.
  const r3dV wall = {1, 0, 0};
  EXPECT_EQ(r3dVerticalLinePlane(&q, &origin, &wall, &p), 0);
}

TEST(PolygonHitTest, RaysAndSegments) {
  const r3dV o = {0.5f, 1, 0.5f}, down = {0, -1, 0}, outside = {1.5f, 1, 0.5f};
  r3dV p;
  float t;
  // The 0 asks for a one-sided test and the 10 is the largest t accepted. The hit is at t = 1, so
  // lowering the limit to 0.5 in the next call turns it into a miss.
  EXPECT_EQ(r3dRayPolygonHit(&o, &down, &kFloor, &kUp, 0, 10, &p, &t), 1);
  EXPECT_FLOAT_EQ(t, 1);
  EXPECT_EQ(r3dRayPolygonHit(&o, &down, &kFloor, &kUp, 0, 0.5f, &p, &t), 0);
  EXPECT_EQ(r3dRayPolygonHit(&outside, &down, &kFloor, &kUp, 0, 10, &p, &t), 0);
  // A null origin or polygon is answered with 0 instead of being read.
  EXPECT_EQ(r3dRayPolygonHit(nullptr, &down, &kFloor, &kUp, 0, 10, &p, &t), 0);
  EXPECT_EQ(r3dRayPolygonHit(&o, &down, nullptr, &kUp, 0, 10, &p, &t), 0);
  // The default form takes no side flag or limit; the call from below shows that it is one-sided.
  // Both outputs may be null.
  EXPECT_EQ(r3dRayPolygonHitDefault(&o, &down, &kFloor, &kUp, nullptr, nullptr), 1);
  const r3dV under = {0.5f, -1, 0.5f}, upward = {0, 1, 0};
  EXPECT_EQ(r3dRayPolygonHitDefault(&under, &upward, &kFloor, &kUp, nullptr, nullptr), 0);
  // The same ray from below that the default form refuses passes once the side flag is 1.
  EXPECT_EQ(r3dRayPolygonHit(&under, &upward, &kFloor, &kUp, 1, 10, &p, nullptr), 1);

  // Segments must reach the plane between their ends. One whose ends coincide counts as a point
  // and hits only when it lies in the polygon.
  struct Case {
    r3dV a, b;
    int hit;
  } segs[] = {
      {{0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}, 1},  // through the middle
      {{0.5f, 1, 0.5f}, {0.5f, 0.5f, 0.5f}, 0},  // stops short
      {{1.5f, 1, 0.5f}, {1.5f, -1, 0.5f}, 0},  // beside
      {{0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, 1},  // a point in the polygon
      {{0.5f, 0.001f, 0.5f}, {0.5f, 0.001f, 0.5f}, 0},  // a point above it
      {{0, 0.5f, 0}, {1, 0.5f, 1}, 0},  // parallel
  };
  for (const Case& c : segs) EXPECT_EQ(r3dSegmentPolygonHit(&c.a, &c.b, &kFloor, &kUp, &p), c.hit) << c.a.y;
}

TEST(PlanePlaneTest, LineOfTwoPlanes) {
  const r3dV p1 = {5, 1, 7}, n1 = {0, 1, 0}, p2 = {2, -3, 4}, n2 = {1, 0, 0};
  r3dV point, dir;
  // The planes are y = 1 and x = 2, so the other coordinates of p1 and p2 must not matter. The
  // direction is n1 x n2 = (0, 0, -1), and swapping the planes would reverse it.
  ASSERT_EQ(r3dPlanePlaneLine(&p1, &n1, &p2, &n2, &point, &dir), 1);
  expectNear(point, {2, 1, 0});
  expectNear(dir, {0, 0, -1});
  const r3dV n3 = {0, 2, 0};
  // n3 is parallel to n1 but twice as long, so the parallel check has to hold for normals that are
  // not unit length.
  EXPECT_EQ(r3dPlanePlaneLine(&p1, &n1, &p2, &n3, &point, &dir), 0);
  // A tilted pair: the point lies on both planes and is nearest the origin.
  const r3dV q1 = {0, 0, 3}, m1 = {0, 0.6f, 0.8f}, q2 = {1, 1, 1}, m2 = {1, 0, 0};
  ASSERT_EQ(r3dPlanePlaneLine(&q1, &m1, &q2, &m2, &point, &dir), 1);
  // The first plane's constant is q1 . m1 = 3 * 0.8 = 2.4.
  EXPECT_NEAR(point.y * 0.6f + point.z * 0.8f, 2.4f, 1e-5f);
  EXPECT_NEAR(point.x, 1, 1e-5f);
  // A point on the line whose position vector is perpendicular to the line is the one nearest the
  // origin.
  EXPECT_NEAR(point.x * dir.x + point.y * dir.y + point.z * dir.z, 0, 1e-5f);
}

TEST(Intersect2DTest, LinesAndSegments) {
  const r2dV a = {0, 0}, b = {2, 0}, c = {1, -1}, d = {1, 1}, e = {3, -1}, f = {3, 1};
  r2dV p;
  ASSERT_EQ(r3dLineIntersect2D(&a, &b, &c, &d, &p), 1);
  expectNear(p, {1, 0});
  ASSERT_EQ(r3dLineIntersect2D(&a, &b, &e, &f, &p), 1);  // lines, not segments
  expectNear(p, {3, 0});
  const r2dV g = {0, 1}, h = {2, 1};
  EXPECT_EQ(r3dLineIntersect2D(&a, &b, &g, &h, &p), 0);

  // The slack rows bracket the tolerance at AB's end: a miss by 0.00005 still hits, one by 0.001
  // does not.
  struct Case {
    r2dV a, b, c, d;
    int hit;
  } cases[] = {
      {{0, 0}, {2, 0}, {1, -1}, {1, 1}, 1},
      {{0, 0}, {2, 0}, {3, -1}, {3, 1}, 0},
      {{0, 0}, {2, 0}, {2, 0}, {2, 5}, 1},             // touching at an end
      {{0, 0}, {2, 0}, {2.00005f, -1}, {2.00005f, 1}, 1},  // within the box's slack
      {{0, 0}, {2, 0}, {2.001f, -1}, {2.001f, 1}, 0},
      {{0, 0}, {2, 0}, {1, 0.5f}, {1, 3}, 0},          // CD stops short
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, 0},             // parallel
  };
  for (const Case& k : cases) {
    EXPECT_EQ(r3dSegmentsIntersect2D(&k.a, &k.b, &k.c, &k.d, nullptr), k.hit) << k.c.x;
    // Lifts the 2D case into the XZ plane with y becoming z. The unequal heights 7, -7 and 0 prove
    // that height is ignored, and the resulting point must have y = 0.
    r3dV a3 = {k.a.x, 7, k.a.y}, b3 = {k.b.x, 7, k.b.y}, c3 = {k.c.x, -7, k.c.y}, d3 = {k.d.x, 0, k.d.y};
    r3dV p3;
    EXPECT_EQ(r3dSegmentsIntersectXZ(&a3, &b3, &c3, &d3, &p3), k.hit);
    if (k.hit) {
      EXPECT_EQ(p3.y, 0);
    }
  }
  r3dV a3 = {0, 5, 0}, b3 = {2, 5, 0}, c3 = {1, 0, -1}, d3 = {1, 0, 1}, p3;
  ASSERT_EQ(r3dLineIntersectXZ(&a3, &b3, &c3, &d3, &p3), 1);
  expectNear(p3, {1, 0, 0});
}

TEST(Intersect2DTest, Rays) {
  const r3dV o = {0, 3, 0}, dir = {1, 0, 0}, a = {2, 0, -1}, b = {2, 0, 1}, back = {-1, 0, 0};
  float t;
  ASSERT_EQ(r3dRaySegmentXZ(&o, &dir, &a, &b, &t), 1);
  EXPECT_FLOAT_EQ(t, 2);
  EXPECT_EQ(r3dRaySegmentXZ(&o, &back, &a, &b, &t), 0);
  const r3dV justBehind = {2.0005f, 0, 0};
  // The start is 0.0005 past the segment, so t = -0.0005 is inside the tolerance.
  EXPECT_EQ(r3dRaySegmentXZ(&justBehind, &dir, &a, &b, &t), 1);  // t >= -0.001 passes

  const r2dV o2 = {0, 0}, d2 = {1, 0}, a2 = {2, -1}, b2 = {2, 1}, start = {2, 0};
  r2dV p;
  ASSERT_EQ(r3dRaySegment2D(&o2, &d2, &a2, &b2, &p), 1);
  expectNear(p, {2, 0});
  // The start lies on the segment, so t = 0. The 2D form refuses that, unlike the XZ form above.
  EXPECT_EQ(r3dRaySegment2D(&start, &d2, &a2, &b2, &p), 0);  // t must be at least 1e-6
  const r2dV lineDir = {0, 1}, far = {5, 0};
  ASSERT_EQ(r3dRayLine2D(&o2, &d2, &far, &lineDir, &p), 1);
  expectNear(p, {5, 0});
  const r2dV left = {-1, 0};
  EXPECT_EQ(r3dRayLine2D(&o2, &left, &far, &lineDir, &p), 0);

  const r2dV o1 = {0, 0}, r1 = {1, 0}, o3 = {2, -2}, r3 = {0, 1};
  // The rays cross 2 along each of them. The number after each direction caps its reach, so
  // cutting either one to 1.5 loses the hit.
  ASSERT_EQ(r3dRayRay2D(&o1, &r1, 5, &o3, &r3, 5, &p), 1);
  expectNear(p, {2, 0});
  EXPECT_EQ(r3dRayRay2D(&o1, &r1, 1.5f, &o3, &r3, 5, &p), 0);
  EXPECT_EQ(r3dRayRay2D(&o1, &r1, 5, &o3, &r3, 1.5f, &p), 0);
  EXPECT_EQ(r3dRayRay2D(&o1, &r1, 5, &o1, &r1, 5, &p), 0);
}

TEST(CircleTest, RaysAndSegments) {
  const r3dV centre = {0, 9, 0}, outside = {-5, 0, 0}, inside = {0.5f, 0, 0}, dir = {1, 0, 0};
  float t = 7;
  ASSERT_EQ(r3dRayCircleXZ(&outside, &dir, &centre, 2, &t), 1);
  EXPECT_FLOAT_EQ(t, 3);
  // An origin inside the circle is no hit, even though the ray would leave the circle at t = 1.5.
  EXPECT_EQ(r3dRayCircleXZ(&inside, &dir, &centre, 2, &t), 0);
  const r3dV miss = {-5, 0, 3};
  EXPECT_EQ(r3dRayCircleXZ(&miss, &dir, &centre, 2, &t), 0);
  const r3dV still = {0, 0, 0};
  EXPECT_EQ(r3dRayCircleXZ(&outside, &still, &centre, 2, &t), 0);
  r3dV p;
  const r3dV o = {-5, 4, 0};
  ASSERT_EQ(r3dRayCircleXZPoint(&o, &dir, &centre, 2, &p), 1);
  // The point keeps the ray's height of 4, not the centre's 9.
  expectNear(p, {-2, 4, 0});

  const r2dV c = {0, 0}, a = {-3, 0}, b = {3, 0}, ta = {-3, 1}, tb = {3, 1}, far = {-3, 5}, farB = {3, 5};
  r2dV pts[2];
  ASSERT_EQ(r3dSegmentCircle2D(&a, &b, &c, 1, pts), 2);
  expectNear(pts[0], {1, 0});  // the farther along the segment first
  expectNear(pts[1], {-1, 0});
  // With no array to fill, the two-crossing case returns 0, whereas the tangent case below returns
  // 1 with or without one. Callers can't use a null array to count crossings.
  EXPECT_EQ(r3dSegmentCircle2D(&a, &b, &c, 1, nullptr), 0);
  ASSERT_EQ(r3dSegmentCircle2D(&ta, &tb, &c, 1, pts), 1);  // tangent
  expectNear(pts[0], {0, 1});
  EXPECT_EQ(r3dSegmentCircle2D(&ta, &tb, &c, 1, nullptr), 1);
  EXPECT_EQ(r3dSegmentCircle2D(&far, &farB, &c, 1, pts), 0);
  const r2dV half = {0, 0};
  ASSERT_EQ(r3dSegmentCircle2D(&a, &half, &c, 1, pts), 1);  // starts outside, ends at the centre
  expectNear(pts[0], {-1, 0});
}

TEST(Intersect3DTest, CoplanarLines) {
  // Moving q1 to z = 3 lifts the second line: above (1, 1) it is at z = 2 while the first is at z
  // = 1, so they pass without meeting.
  const r3dV p0 = {0, 0, 1}, p1 = {2, 2, 1}, q0 = {0, 2, 1}, q1 = {2, 0, 1}, skew = {2, 0, 3};
  r3dV p;
  ASSERT_EQ(r3dLineIntersect3D(&p0, &p1, &q0, &q1, &p, 1e-4f), 1);
  expectNear(p, {1, 1, 1});
  EXPECT_EQ(r3dLineIntersect3D(&p0, &p1, &q0, &skew, &p, 1e-4f), 0);
}

TEST(PolyCutTest, CutsByAxisPlanes) {
  // A square in the plane z = 2 from y = -1 to 1.
  const r3dPOLY wall = poly3({{0, -1, 2}, {2, -1, 2}, {2, 1, 2}, {0, 1, 2}});
  r2dV a, b;
  ASSERT_EQ(r3dPolyCutY(&wall, 0, &a, &b), 1);
  expectNear(a, {0, 2});  // (x, z): the closing edge V3-V0 first, then V1-V2
  expectNear(b, {2, 2});
  ASSERT_EQ(r3dPolyCutX(&wall, 0.5f, &a, &b), 1);
  expectNear(a, {2, -1});  // (z, y)
  expectNear(b, {2, 1});
  EXPECT_EQ(r3dPolyCutY(&wall, 5, &a, &b), 0);
  const r3dPOLY floor = poly3({{0, 0, 0}, {4, 0, 0}, {4, 3, 2}, {0, 3, 2}});
  ASSERT_EQ(r3dPolyCutZ(&floor, 1, &a, &b), 1);
  // The closing edge runs from (0, 3, 2) to (0, 0, 0), and z = 1 is halfway along it, hence y =
  // 1.5.
  expectNear(a, {0, 1.5f});  // (x, y)
  expectNear(b, {4, 1.5f});
}

TEST(PolyCutTest, VerticesOnThePlaneCountOnce) {
  // A diamond whose last vertex lies on the plane: the cut runs from the
  // crossing of the opposite edge to that vertex.
  const r3dPOLY diamond = poly3({{1, 1, 0}, {2, 0.5f, 0}, {1, -1, 0}, {0, 0, 0}});
  r2dV a, b;
  ASSERT_EQ(r3dPolyCutY(&diamond, 0, &a, &b), 1);
  // The edge from (2, 0.5) to (1, -1) reaches y = 0 after 0.5 / 1.5, a third of its length, so x =
  // 2 - 1/3. The vertex at the origin belongs to two edges but must give one end only.
  expectNear(a, {1.6666666f, 0});
  expectNear(b, {0, 0});
  ASSERT_EQ(r3dPolyCutZ(&diamond, 0, &a, &b), 0);  // the whole outline lies in z = 0
  // An edge lying in the plane gives its two ends.
  const r3dPOLY tri = poly3({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}});
  ASSERT_EQ(r3dPolyCutY(&tri, 0, &a, &b), 1);
  expectNear(a, {0, 0});
  expectNear(b, {2, 0});
  // Touching the plane at one vertex is no cut.
  const r3dPOLY touch = poly3({{0, 0, 0}, {2, 1, 0}, {-2, 1, 0}});
  EXPECT_EQ(r3dPolyCutY(&touch, 0, &a, &b), 0);
  EXPECT_EQ(r3dPolyCutX(&touch, 0, &a, &b), 1);  // x = 0 through V0 and the top edge
}

}  // namespace
