/*
 * Checks the physics world's ray casts, shape casts and closest-point queries against a fixed
 * slab, and the conversions between the game's matrices and the kit's transforms. Each query test
 * places a slab with its top face at height zero, so expected distances follow from the start
 * height alone. The queries report success by their return value and fill a hit record that the
 * tests then compare.
 */
#include <gtest/gtest.h>

#include "game/physics/conversions.h"
#include "physics_fixture.h"

namespace {

using namespace game_test;
using game::PhysicsRayHit;
using game::PhysicsWorld;

using PhysicsQueries = PhysicsFixture;

// An unrotated matrix in the row convention: the axes are the first three rows and the position is
// the fourth.
math::Matrix44 placement(float x, float y, float z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

TEST_F(PhysicsQueries, CastRayAlongFindsTheGroundBelow) {
  PhysicsWorld& physics = start();
  // The box is given by half extents: 2 up from a centre at y = -2 puts the top at 0. In x it
  // covers 60 to 140 and in z -90 to -10, so the ray at (110, -60) falls well inside.
  cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox(v(40, 2, 40));
  cstl::RefPtr<pp::RigidBody> ground = body(slab.get(), v(100, -2, -50), pp::kMotionFixed);
  physics.addEntity(ground.get());
  PhysicsRayHit hit{};
  ASSERT_TRUE(physics.castRayAlong({110, 37.5f, -60, 0}, {0, -1, 0, 0}, 1000, hit, 0));
  EXPECT_NEAR(hit.point.x, 110, 1e-3f);
  EXPECT_NEAR(hit.point.y, 0, 1e-2f);
  EXPECT_NEAR(hit.point.z, -60, 1e-3f);
  EXPECT_EQ(hit.point.w, 0.0f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-5f);
  EXPECT_EQ(hit.normal.w, 0.0f);
  EXPECT_NEAR(hit.distance, 37.5f, 1e-2f);
  EXPECT_EQ(hit.collidable, ground.get());
  PhysicsRayHit miss{};
  // An impossible distance, to show that a cast without a hit leaves the record alone.
  miss.distance = -1;
  EXPECT_FALSE(physics.castRayAlong({300, 37.5f, -60, 0}, {0, -1, 0, 0}, 1000, miss, 0));
  EXPECT_EQ(miss.distance, -1.0f) << "untouched";
  // The slab is 37.5 below the start, so a length of 30 ends above it.
  EXPECT_FALSE(physics.castRayAlong({110, 37.5f, -60, 0}, {0, -1, 0, 0}, 30, miss, 0)) << "too short";
}

TEST_F(PhysicsQueries, LinearCastsOfListsAndClosestPoints) {
  PhysicsWorld& physics = start();
  cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox(v(40, 1, 40));
  cstl::RefPtr<pp::RigidBody> ground = body(slab.get(), v(0, -1, 0), pp::kMotionFixed);
  physics.addEntity(ground.get());
  cstl::RefPtr<pp::Shape> cube = pp::Shape::createBox(v(0.5f, 0.5f, 0.5f));
  cstl::RefPtr<pp::Shape> below = pp::Shape::createConvexTranslate(cube.get(), v(0, -2, 3));
  pp::Shape* children[] = {cube.get(), below.get()};
  cstl::RefPtr<pp::Shape> list = pp::Shape::createList(children, 2);
  PhysicsRayHit hit{};
  // Twelve metres down; the lower child meets the ground after 20 - 2.5 = 17.5... of 20.
  ASSERT_TRUE(physics.linearCastAlong({0, 20, 0, 0}, {0, -1, 0, 0}, 20, placement(0, 20, 0), *list, 0, hit));
  EXPECT_NEAR(hit.distance, 17.5f, 0.05f);
  EXPECT_NEAR(hit.point.y, 0, 0.02f);
  // The child's bottom face is flat on the ground, so any point of it may be reported: z from 2.5
  // to 3.5 around the centre at 3.
  EXPECT_NEAR(hit.point.z, 3, 0.51f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
  EXPECT_EQ(hit.collidable, ground.get());
  PhysicsRayHit near{};
  // The cube's underside is at 0.7 - 0.5 = 0.2, inside the search distance of 0.5. Raised to 1.7
  // the gap is 1.2 and nothing is found.
  ASSERT_TRUE(physics.getClosestPoints(*cube, placement(5, 0.7f, 5), 0, 0.5f, near));
  EXPECT_NEAR(near.distance, 0.2f, 1e-3f);
  EXPECT_NEAR(near.point.y, 0, 1e-3f);
  EXPECT_EQ(near.collidable, ground.get());
  EXPECT_FALSE(physics.getClosestPoints(*cube, placement(5, 1.7f, 5), 0, 0.5f, near));
  // From here on the queries have no world to ask and must answer false. The slab and the shapes
  // live on through the test's own references.
  physics.releaseWorld();
  EXPECT_FALSE(physics.getClosestPoints(*cube, placement(5, 0.7f, 5), 0, 0.5f, near)) << "no world";
  EXPECT_FALSE(physics.castRay({0, 10, 0, 0}, {0, -10, 0, 0}, near, 0));
  EXPECT_FALSE(physics.linearCast({0, 10, 0, 0}, {0, -10, 0, 0}, placement(0, 10, 0), *cube, 0, near));
}

TEST(PhysicsConversions, TransformsRoundTripAndAxesAreRows) {
  // A turn of 90 degrees about z, then a translation.
  math::Matrix44 m = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}};
  pp::Transform t = game::physics::toHkTransform(m);
  EXPECT_EQ(t.axis[0].y, 1.0f);
  EXPECT_EQ(t.axis[1].x, -1.0f);
  EXPECT_EQ(t.translation.z, 5.0f);
  for (const pp::Vector4& lane : {t.axis[0], t.axis[1], t.axis[2], t.translation}) EXPECT_EQ(lane.w, 0.0f);
  math::Matrix44 back = game::physics::toMatrix44(t);
  // Only three columns are compared, because the fourth does not survive the trip: the matrix had
  // 1 in its last corner and gets 0 back.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.m[r][c], m.m[r][c]) << r << "," << c;
  for (int r = 0; r < 4; ++r) EXPECT_EQ(back.m[r][3], 0.0f) << "the identity constant's fourth components";
  EXPECT_EQ(game::physics::transformAxis(m, 1).x, -1.0f);
  // Index 3 is the translation row, and an index past it gives a zero vector.
  EXPECT_EQ(game::physics::transformAxis(m, 3).y, 4.0f);
  EXPECT_EQ(game::physics::transformAxis(m, 4).x, 0.0f);
  // Through the kit: a body placed by the matrix reports the same axes.
  cstl::RefPtr<pp::Shape> cube = pp::Shape::createBox(v(1, 1, 1));
  pp::RigidBodyInfo info;
  info.shape = cube.get();
  info.transform = t;
  cstl::RefPtr<pp::RigidBody> placed = pp::RigidBody::create(info);
  // The body was never added to a world, so there are no steps to blend between and its own
  // transform comes back.
  math::Matrix44 seen = game::physics::toMatrix44(game::physics::getInterpolatedTransform(*placed));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen.m[r][c], m.m[r][c], 1e-6f);
  // The 9 in the fourth lane must not carry over into the kit's vector.
  pp::Vector4 lanes = game::physics::toHkVector4(math::Vector3{1, 2, 3, 9});
  EXPECT_EQ(lanes.w, 0.0f);
  EXPECT_EQ(lanes.z, 3.0f);
}

}  // namespace
