/*
 * Checks a path of straight segments with a fixed capacity: adding points, its length, the point
 * at a distance, reversal, the nearest segment and whether obstacles block it. Several tests use
 * the same L-shaped path, 4 along x and then 4 along z, so its length is 8 and expected values can
 * be read off by hand.
 */
#include <gtest/gtest.h>

#include "nav/obstacle.h"
#include "nav/straight_path.h"

namespace {

using nav::StraightPath;

StraightPath pathOf(std::initializer_list<r3dV> points) {
  StraightPath p;
  for (const r3dV& v : points) p.addPoint(v, 0, nullptr);
  return p;
}

TEST(StraightPath, FullPathRefusesPoints) {
  StraightPath p;
  for (int i = 0; i < StraightPath::kCapacity; ++i) ASSERT_TRUE(p.addPoint(r3dV{float(i), 0, 0}, 0, nullptr));
  float length = p.length;
  EXPECT_FALSE(p.addPoint(r3dV{0, 0, 0}, 0, nullptr));
  EXPECT_EQ(p.count, 300);
  EXPECT_EQ(p.length, length);
  StraightPath one = pathOf({{1, 2, 3}});
  one.computeLength();
  EXPECT_EQ(one.length, 0);
}

TEST(StraightPath, PointAtDistance) {
  // Wrapping takes 12 on this path of length 8 to 12 - 8 = 4, the corner.
  StraightPath p = pathOf({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}});
  StraightPath empty;
  StraightPath start = pathOf({{1, 0, 0}, {1, 0, 0}, {3, 0, 0}});
  StraightPath still = pathOf({{2, 0, 0}, {2, 0, 0}});
  struct Case {
    const StraightPath* path;
    float d;
    bool wrap;
    r3dV want;
  } cases[] = {
      {&p, -1, false, {0, 0, 0}},   {&p, 8, false, {4, 0, 4}},  {&p, 2, false, {2, 0, 0}},
      {&p, 6, false, {4, 0, 2}},    {&p, 12, true, {4, 0, 0}},  {&p, -2, true, {-2, 0, 0}},
      {&empty, 3, false, {0, 0, 0}}, {&empty, 3, true, {0, 0, 0}}, {&start, 0, false, {1, 0, 0}},
      {&still, 5, true, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    // Filled with a value no row expects, so an output that is left unwritten shows.
    r3dV out{9, 9, 9};
    c.path->pointAtDistance(c.d, c.wrap, &out);
    EXPECT_FLOAT_EQ(out.x, c.want.x) << c.d;
    EXPECT_FLOAT_EQ(out.y, c.want.y) << c.d;
    EXPECT_FLOAT_EQ(out.z, c.want.z) << c.d;
  }
}

TEST(StraightPath, ReversedKeepsLength) {
  StraightPath p = pathOf({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}});
  StraightPath r;
  p.reversed(&r);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.points[0].z, 4);
  EXPECT_FLOAT_EQ(r.length, 8);
  // Source and target are the same object here, so the reversal has to work in place.
  p.reversed(&p);
  EXPECT_EQ(p.points[2].x, 0);
}

TEST(StraightPath, ClosestSegment) {
  StraightPath p = pathOf({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}});
  r3dV at;
  float along;
  // The nearest point is (4, 0, 3) on the second segment: 4 along the first plus 3 gives 7.
  EXPECT_EQ(p.closestSegment(r3dV{5, 0, 3}, &at, &along), 1);
  EXPECT_FLOAT_EQ(along, 7);
  EXPECT_FLOAT_EQ(at.z, 3);
  // The corner is as near on both segments: the first wins.
  EXPECT_EQ(p.closestSegment(r3dV{5, 0, -1}, &at, &along), 0);
  StraightPath one = pathOf({{1, 0, 1}});
  EXPECT_EQ(one.closestSegment(r3dV{5, 0, 3}, &at, &along), 0);
  EXPECT_EQ(at.x, 1);
  EXPECT_EQ(along, 0);
  r3dV d;
  p.directionAt(r3dV{4, 0, 1}, true, &d);
  EXPECT_FLOAT_EQ(d.z, 1);
}

TEST(StraightPath, PassableWhileNoBorderObstacleIsActive) {
  nav::UnavoidableObstacle gate;
  StraightPath p;
  p.addPoint(r3dV{0, 0, 0}, 0, nullptr);
  p.addPoint(r3dV{1, 0, 0}, 1, &gate);
  p.addPoint(r3dV{2, 0, 0}, 1, nullptr);
  // The obstacle sits on point 1 and starts out active, so it blocks from 0 but not from 2, which
  // lies past it.
  EXPECT_FALSE(p.isPassableFrom(0));
  EXPECT_TRUE(p.isPassableFrom(2));
  EXPECT_TRUE(p.isPassableAhead(r3dV{1.5f, 0, 0}));
  gate.setActive(0);
  EXPECT_TRUE(p.isPassableFrom(0));
}

}  // namespace
