/*
 * Checks how an obstacle's outline becomes collision planes, how obstacles are switched and freed,
 * and how the fixed-capacity vector holding their points behaves. A helper fills the outline,
 * buildCollisionSet turns it into planes, and two more helpers search the built part for a plane
 * by base point and normal. The outline must be complete before the build.
 */
#include "nav/obstacle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "nav/vector.h"

namespace {

using nav::AvoidableObstacle;
using nav::CollisionSet;

void outline(AvoidableObstacle* o, std::initializer_list<r3dV> points) {
  ASSERT_TRUE(o->outline.reserve(static_cast<std::uint32_t>(points.size())));
  ASSERT_TRUE(o->polygons.reserve(static_cast<std::uint32_t>(points.size())));
  for (const r3dV& p : points) o->outline.push(p), o->polygons.push(-1);
}

// Counts matches instead of stopping at the first, so that coinciding planes can be told from a
// single one. Base points must equal outline points exactly; normals may differ by rounding.
int planesAt(const CollisionSet::Part& part, float x, float z, float nx, float nz) {
  int n = 0;
  for (const CollisionSet::Plane& p : part.planes)
    n += p.baseX == x && p.baseZ == z && std::fabs(p.nx - nx) < 1e-6f && std::fabs(p.nz - nz) < 1e-6f;
  return n;
}

bool hasPlane(const CollisionSet::Part& part, float x, float z, float nx, float nz) {
  return planesAt(part, x, z, nx, nz) > 0;
}

TEST(ObstacleTest, TheCollisionPartOfAnOutlineHasEdgeAndCornerPlanesAwayFromIt) {
  AvoidableObstacle crate;
  outline(&crate, {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}});
  ASSERT_TRUE(crate.buildCollisionSet());
  ASSERT_EQ(crate.collisionSet.parts.count, 1u);
  const CollisionSet::Part& part = crate.collisionSet.parts[0];
  ASSERT_EQ(part.planes.count, 8u);
  for (std::uint32_t i = 0; i + 1 < part.planes.count; ++i) {
    const CollisionSet::Plane &a = part.planes[i], &b = part.planes[i + 1];
    EXPECT_LE(std::atan2(a.nz, a.nx), std::atan2(b.nz, b.nx));
    EXPECT_EQ(a.fixed, 0);
  }
  EXPECT_TRUE(hasPlane(part, 2, 0, 0, -1));  // the edge into the first point, through its start
  EXPECT_TRUE(hasPlane(part, 0, 0, -1, 0));
  // The corner normal lies halfway between two perpendicular edge normals, so both parts of the
  // unit vector are sqrt(0.5).
  const float h = std::sqrt(0.5f);
  EXPECT_TRUE(hasPlane(part, 0, 0, -h, -h));  // the corner at the first point
  EXPECT_TRUE(hasPlane(part, 2, 2, h, h));
  EXPECT_TRUE(crate.collisionSet.containsPoint(r3dV{1, 5, 1}, 0));
  EXPECT_FALSE(crate.collisionSet.containsPoint(r3dV{-0.1f, 0, 1}, 0));
  // The margin moves each plane out by 0.5, so x = -0.4 is inside. At (-0.45, -0.45) both edge
  // planes still pass, but the corner plane sees 0.9 * 0.707 = 0.636 and refuses.
  EXPECT_TRUE(crate.collisionSet.containsPoint(r3dV{-0.4f, 0, 1}, 0.5f));
  // The corner planes cut the inflated corners off.
  EXPECT_FALSE(crate.collisionSet.containsPoint(r3dV{-0.45f, 0, -0.45f}, 0.5f));
}

TEST(ObstacleTest, AtAStraightThroughPointTheCornerPlaneFacesOppositeThePerpendicular) {
  AvoidableObstacle wall;
  outline(&wall, {{0, 0, 0}, {0, 0, 2}, {0, 0, 4}, {4, 0, 2}});
  ASSERT_TRUE(wall.buildCollisionSet());
  // At (0, 2): u1 = (0, -1) towards the previous point, so (-u1.z, u1.x) = (1, 0);
  // the edge leaving the point lies in the same plane.
  EXPECT_EQ(planesAt(wall.collisionSet.parts[0], 0, 2, -1, 0), 2);
}

TEST(ObstacleTest, ActiveIsWhatWasLastSet) {
  nav::UnavoidableObstacle gate;
  EXPECT_TRUE(gate.isActive());
  gate.setActive(0);
  EXPECT_FALSE(gate.isActive());
  // Any value but zero counts as active.
  gate.setActive(7);
  EXPECT_TRUE(gate.isActive());
  nav::Obstacle* base = &gate;
  EXPECT_TRUE(base->isActive());
}

// Built obstacles free what they reserved (the leak checker watches).
TEST(ObstacleTest, BuiltObstaclesFreeTheirStorage) {
  auto* crate = new AvoidableObstacle;
  outline(crate, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
  ASSERT_TRUE(crate->buildCollisionSet());
  ASSERT_TRUE(crate->buildCollisionSet());  // a rebuild replaces the storage
  // Deleting through the base needs a virtual destructor, or the crate's own storage would not be
  // freed.
  nav::Obstacle* base = crate;
  delete base;
  auto* gate = new nav::UnavoidableObstacle;
  ASSERT_TRUE(gate->collisionSet.reserve(2, 3));
  delete gate;
}

TEST(VectorTest, ReserveReplacesAndPushStopsAtTheCapacity) {
  nav::Vector<int> v;
  ASSERT_TRUE(v.reserve(2));
  EXPECT_TRUE(v.push(1));
  EXPECT_TRUE(v.push(2));
  EXPECT_FALSE(v.push(3));
  EXPECT_EQ(v.count, 2u);
  // Reserving keeps no elements: the count returns to 0 even when the capacity grows.
  ASSERT_TRUE(v.reserve(3));
  EXPECT_EQ(v.count, 0u);
  EXPECT_EQ(v.capacity, 3u);
  ASSERT_TRUE(v.reserve(0));
  EXPECT_EQ(v.items, nullptr);
  EXPECT_FALSE(v.push(1));
}

}  // namespace
