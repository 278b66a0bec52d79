/*
 * Checks straight walks, ray and sweep queries and path smoothing on grids with cells 10 wide, so
 * expected crossings fall on multiples of 10. Each cell is one polygon, numbered along x first and
 * then along z, and walls stand only around the rim. The walking tests build a single row of
 * cells, while the fixture gives each of its tests a fresh 4 by 4 grid. Two tests put a marker
 * point into the output first, to show that a failed call writes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "grid_graph.h"
#include "nav/navgrh/navigation_graph.h"

namespace {

using nav::StraightPath;
using nav::navgrh::NavigationGraph;
using navtest::buildGridGraph;

TEST(Walking, CrossesPolygonsToTheGoal) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 3, 1, 10));
  StraightPath path;
  std::int32_t reached = -1;
  ASSERT_TRUE(g.walkToward(r3dV{2, 0, 5}, 0, r3dV{8, 0, 5}, &reached, 0, false, &path));
  EXPECT_EQ(path.count, 2);
  EXPECT_EQ(reached, 0);
  // Every polygon of the graph on the way: as many steps as polygons.
  ASSERT_TRUE(g.walkToward(r3dV{2, 3, 5}, 0, r3dV{28, 0, 5}, &reached, 0, false, &path));
  // The start, the crossings at x = 10 and x = 20, and the goal. The start's height of 3 is
  // dropped, so the length is the flat 28 - 2 = 26.
  ASSERT_EQ(path.count, 4);
  EXPECT_EQ(reached, 2);
  EXPECT_FLOAT_EQ(path.points[1].x, 10);
  EXPECT_EQ(path.points[1].node, 1);
  EXPECT_EQ(path.points[0].y, 0);
  EXPECT_FLOAT_EQ(path.length, 26);
  EXPECT_TRUE(g.buildWalkPath(r3dV{2, 0, 5}, 0, r3dV{28, 0, 5}, 2, 0, false, &path));
  // The goal at x = 18 lies in polygon 1, not in the named polygon 2, so arriving at the point is
  // not enough.
  EXPECT_FALSE(g.buildWalkPath(r3dV{2, 0, 5}, 0, r3dV{18, 0, 5}, 2, 0, false, &path));
}

TEST(Walking, OnePolygonGraphWalks) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 1, 1, 10));
  StraightPath path;
  // Both ends keep 2 away from the walls, so a radius of 1 passes the sweep check.
  EXPECT_TRUE(g.walkFromPoint(r3dV{2, 0, 2}, r3dV{8, 0, 8}, 1, true, &path));
  EXPECT_EQ(path.count, 2);
}

TEST(Walking, FailedWalksLeaveThePathAlone) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 2, 1, 10));
  StraightPath path;
  // A marker no walk here could produce: if it survives, the failed call neither cleared nor
  // extended the path.
  path.addPoint(r3dV{7, 7, 7}, 3, nullptr);
  // Out through the edge of the walkable area.
  EXPECT_FALSE(g.walkToward(r3dV{5, 0, 5}, 0, r3dV{5, 0, 15}, nullptr, 0, false, &path));
  EXPECT_EQ(path.count, 1);
  EXPECT_EQ(path.points[0].x, 7);
  // Along a wall closer than the radius, with and without the sweep check.
  EXPECT_FALSE(g.walkToward(r3dV{2, 0, 0.5f}, 0, r3dV{18, 0, 0.5f}, nullptr, 1, true, &path));
  EXPECT_EQ(path.count, 1);
  EXPECT_TRUE(g.walkToward(r3dV{2, 0, 0.5f}, 0, r3dV{18, 0, 0.5f}, nullptr, 1, false, &path));
  EXPECT_TRUE(g.isWalkBlocked(r3dV{2, 0, 0.5f}, r3dV{18, 0, 0.5f}, 1));
  // At z = 5 the walk keeps 5 from both long walls, and its ends keep 2 from the short ones.
  EXPECT_FALSE(g.isWalkBlocked(r3dV{2, 0, 5}, r3dV{18, 0, 5}, 1));
}

TEST(Walking, RaysAndSweepsHitTheWalls) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 2, 1, 10));
  nav::navgrh::SweepHit hit;
  ASSERT_TRUE(g.raycastFromPoint(r3dV{5, 0, 5}, r3dV{5, 0, 12}, 1, &hit));
  // The wall is at z = 10 and the radius is 1, so the centre stops at 9, having gone 4 from z = 5.
  EXPECT_NEAR(hit.point.z, 9, 1e-4f);
  EXPECT_NEAR(hit.distance, 4, 1e-4f);
  nav::navgrh::SweepHit none;
  // The edge at x = 10 is shared by both polygons and so is no wall.
  EXPECT_FALSE(g.raycastFromPoint(r3dV{5, 0, 5}, r3dV{15, 0, 5}, 1, &none));
  EXPECT_FALSE(none.hit);
  nav::navgrh::SweepHit flood;
  EXPECT_TRUE(g.sweepFlood(0, r3dV{15, 0, 5}, r3dV{19.5f, 0, 5}, 1, &flood));
  // The rim at x = 20 stops a radius of 1 at x = 19, short of the goal at 19.5.
  EXPECT_NEAR(flood.point.x, 19, 1e-4f);
}

TEST(Smoothing, ArcPointsNeedAStep) {
  StraightPath path;
  EXPECT_FALSE(NavigationGraph::arcPoints(r3dV{0, 0, 0}, 1, 0, 1, 0, &path));
  // NaN compares false with everything, so a plain test for step <= 0 would let it through.
  EXPECT_FALSE(NavigationGraph::arcPoints(r3dV{0, 0, 0}, 1, 0, 1, std::nanf(""), &path));
  // An arc of 0.1 has no room for a step of 0.2.
  EXPECT_FALSE(NavigationGraph::arcPoints(r3dV{0, 0, 0}, 1, 0, 0.1f, 0.2f, &path));
  EXPECT_EQ(path.count, 0);
  ASSERT_TRUE(NavigationGraph::arcPoints(r3dV{0, 0, 0}, 1, 0, 1, 0.25f, &path));
  // From the far end back toward the start, stopping about a step short.
  EXPECT_EQ(path.count, 4);
  // Angle 1 comes first, then about 0.75, 0.5 and 0.25. Z is minus the sine, so growing angles
  // turn from +x toward -z.
  EXPECT_NEAR(path.points[0].x, std::cos(1.0f), 1e-5f);
  EXPECT_NEAR(path.points[0].z, -std::sin(1.0f), 1e-5f);
  EXPECT_EQ(path.points[0].node, -1);
}

class SmoothingTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps gtest from running the test body on a half-built grid.
  void SetUp() override { ASSERT_TRUE(buildGridGraph(&g, 4, 4, 10)); }
  // An L of two legs of 20 with a right angle at (25, 5). The node numbers must match the grid:
  // (25, 25) is column 2 of row 2, so 2 * 4 + 2 = 10.
  StraightPath corner() {
    StraightPath p;
    p.addPoint(r3dV{5, 0, 5}, 0, nullptr);
    p.addPoint(r3dV{25, 0, 5}, 2, nullptr);
    p.addPoint(r3dV{25, 0, 25}, 10, nullptr);
    return p;
  }
  NavigationGraph g;
  const float radii[4] = {4, 2, 0.5f, 0.2f};
  // A zero vector stands for having no heading at that end.
  const r3dV none{0, 0, 0};
};

TEST_F(SmoothingTest, TwoPointsWithoutHeadingsWalkPlainly) {
  StraightPath p;
  p.addPoint(r3dV{5, 0, 5}, 0, nullptr);
  p.addPoint(r3dV{25, 0, 5}, 2, nullptr);
  StraightPath out;
  g.smoothPath(p, 1, none, none, 3.1415927f, 0.2f, radii, 4, &out);
  ASSERT_EQ(out.count, 4);
  EXPECT_EQ(out.points[1].x, 10);
  EXPECT_EQ(out.points[3].x, 25);
}

TEST_F(SmoothingTest, CornerGetsAnArc) {
  StraightPath p = corner();
  // Input and output are the same path, so smoothing must not lose waypoints it has yet to read.
  g.smoothPath(p, 1, none, none, 3.1415927f, 0.2f, radii, 4, &p);
  ASSERT_GT(p.count, 5);
  EXPECT_EQ(p.points[0].x, 5);
  EXPECT_EQ(p.last().z, 25);
  int arc = 0;
  for (int i = 0; i < p.count; ++i) arc += p.points[i].node == -1 ? 0 : 1;
  EXPECT_EQ(arc, p.count);  // re-walked arc points name their polygons
  // The corner stays a waypoint, reached already heading along the next leg.
  int at = -1;
  // The exact comparison works only while the waypoint is carried over unchanged rather than
  // computed anew.
  for (int i = 0; i < p.count; ++i)
    if (p.points[i].x == 25 && p.points[i].z == 5) at = i;
  ASSERT_GT(at, 1);
  // A plain walk would come from (20, 5), level with the corner. Here the last step comes from
  // just below it, so it already runs along +z.
  EXPECT_GT(p.points[at - 1].x, 24.9f);
  EXPECT_LT(p.points[at - 1].z, 5);
}

TEST_F(SmoothingTest, NoTurnAllowedFallsBackToThePlainWalk) {
  StraightPath p = corner();
  StraightPath out;
  g.smoothPath(p, 1, none, none, 0, 0.2f, radii, 4, &out);
  // With no turning allowed both legs stay straight: 20 + 20.
  EXPECT_FLOAT_EQ(out.length, 40);
  EXPECT_EQ(out.last().z, 25);
  // A radius whose circle holds the start fails; the turn is left out too.
  r3dV heading{0, 0, 1};
  StraightPath two;
  nav::PathPoint from(r3dV{5, 0, 5}, 0, nullptr), to(r3dV{6, 0, 5}, 0, nullptr);
  NavigationGraph::Turn turn{3.1415927f, 1, 0.2f};
  // A circle of radius 4 touching the goal along +z is centred at (2, 5) or (10, 5), and the start
  // is only 3 from the first.
  EXPECT_FALSE(g.oneArcTurn(from, to, heading, turn, 4, &two));
  EXPECT_TRUE(g.turnSegment(from, nav::PathPoint(r3dV{15, 0, 15}, 5, nullptr), none, heading, turn, radii, 4, &two));
}

TEST_F(SmoothingTest, HeadingsAtBothEnds) {
  nav::PathPoint from(r3dV{5, 0, 15}, 4, nullptr), to(r3dV{25, 0, 25}, 10, nullptr);
  NavigationGraph::Turn turn{3.1415927f, 1, 0.2f};
  StraightPath out;
  ASSERT_TRUE(g.turnSegment(from, to, r3dV{1, 0, 0}, r3dV{0, 0, 1}, turn, radii, 4, &out));
  EXPECT_EQ(out.points[0].x, 5);
  EXPECT_EQ(out.last().x, 25);
  // The first step leaves along the start heading.
  EXPECT_GT(out.points[1].x - out.points[0].x, std::fabs(out.points[1].z - out.points[0].z));
}

}  // namespace

namespace {

// turnSegment by the headings it has, each falling back as far as it goes.
TEST_F(SmoothingTest, TurnSegmentFallbacks) {
  NavigationGraph::Turn wide{3.1415927f, 1, 0.2f};
  // About 6 degrees, far less than it takes to leave westward for a goal in the east.
  NavigationGraph::Turn stiff{0.1f, 1, 0.2f};
  const r3dV east{1, 0, 0}, north{0, 0, 1}, west{-1, 0, 0};
  struct Case {
    const char* name;
    r3dV from, to, start, end;
    const NavigationGraph::Turn* turn;
    // What turnSegment must return. In the case with the short arcs the goal lies straight ahead
    // on the heading, so there is nothing to turn.
    bool turned;
  } cases[] = {
      {"no heading", {5, 0, 15}, {25, 0, 25}, none, none, &wide, false},
      {"start heading only", {5, 0, 15}, {25, 0, 25}, east, none, &wide, true},
      {"end heading only", {5, 0, 15}, {25, 0, 25}, none, north, &wide, true},
      {"both headings", {5, 0, 15}, {25, 0, 25}, east, north, &wide, true},
      {"both arcs shorter than a step", {5, 0, 20}, {35, 0, 20}, east, east, &wide, false},
      {"more than the maximum turn", {5, 0, 15}, {25, 0, 25}, west, north, &stiff, false},
  };
  for (const Case& c : cases) {
    nav::PathPoint from(c.from, -1, nullptr), to(c.to, -1, nullptr);
    // The cases give positions only; the nodes start at -1 and must be found before turning.
    ASSERT_TRUE(g.findClosestPolygon(c.from, &from.node));
    ASSERT_TRUE(g.findClosestPolygon(c.to, &to.node));
    StraightPath out;
    // On failure this marker must remain alone; on success the first point must be the start
    // instead.
    out.addPoint(r3dV{7, 7, 7}, 3, nullptr);
    ASSERT_EQ(g.turnSegment(from, to, c.start, c.end, *c.turn, radii, 4, &out), c.turned) << c.name;
    if (!c.turned) {
      EXPECT_EQ(out.count, 1) << c.name;
      // The segment of a two-point path then is the plain walk.
      StraightPath p, smoothed;
      p.addPoint(from);
      p.addPoint(to);
      g.smoothPath(p, 1, c.start, c.end, c.turn->maxTurn, 0.2f, radii, 4, &smoothed);
      StraightPath plain;
      ASSERT_TRUE(g.walkToward(c.from, from.node, c.to, nullptr, 0, false, &plain)) << c.name;
      ASSERT_EQ(smoothed.count, plain.count) << c.name;
      for (int i = 0; i < plain.count; ++i) EXPECT_EQ(smoothed.points[i].x, plain.points[i].x) << c.name << i;
      continue;
    }
    EXPECT_EQ(out.points[0].x, c.from.x) << c.name;
    EXPECT_EQ(out.last().x, c.to.x) << c.name;
    EXPECT_EQ(out.last().z, c.to.z) << c.name;
    EXPECT_GT(out.count, 3) << c.name;
    // The case with only an end heading has 0 here and no start direction to check.
    if (c.start.x == 1) {
      // The first step leaves along the start heading.
      EXPECT_GT(out.points[1].x - out.points[0].x, std::fabs(out.points[1].z - out.points[0].z)) << c.name;
    }
  }
}

}  // namespace
