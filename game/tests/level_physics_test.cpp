/*
 * Checks which layers the level's collision filter lets meet, and what that does to bodies in a
 * running world. The layer tests install a FakeNetwork before they build a filter, since the
 * network mode changes the answer, and then ask about pairs of layers. The world test drops one
 * box over another and reads the filter's decision from the height where the upper one ends. The
 * last test compares the settings record with the world that start() gives.
 */
#include <gtest/gtest.h>

#include "game/physics/collision_layers.h"
#include "physics_fixture.h"

namespace {

using namespace game_test;
using pp::GroupFilter;

using LevelPhysics = PhysicsFixture;

bool collide(const GroupFilter& filter, int a, int b) {
  return filter.isCollisionEnabled(GroupFilter::calcFilterInfo(a), GroupFilter::calcFilterInfo(b));
}

TEST_F(LevelPhysics, TheLayerTableBothWays) {
  FakeNetwork none(0);
  game::ports::installNetwork(&none);
  cstl::RefPtr<GroupFilter> filter = game::physics::createLevelFilter();
  // Mode 0 lets layers 1 and 3 meet, so neither row lists the other. Layers 0 and 12 to 31 are in
  // no list and must meet all eleven rows; layer 9 lists itself, while 10 does not.
  struct Row {
    int layer;
    std::vector<int> apart;
  } rows[] = {
      {1, {6, 7, 9, 10}},
      {2, {11}},
      {3, {9}},
      {4, {9, 10}},
      {5, {9, 10}},
      {6, {1, 7, 9, 10, 11}},
      {7, {1, 6, 8, 9, 10}},
      {8, {7, 10}},
      {9, {1, 3, 4, 5, 6, 7, 9, 10}},
      {10, {1, 4, 5, 6, 7, 8, 9}},
      {11, {2, 6}},
  };
  for (const Row& row : rows)
    for (int other = 0; other < 32; ++other) {
      bool apart = std::find(row.apart.begin(), row.apart.end(), other) != row.apart.end();
      EXPECT_EQ(collide(*filter, row.layer, other), !apart) << row.layer << " with " << other;
      EXPECT_EQ(collide(*filter, other, row.layer), !apart) << other << " with " << row.layer;
    }
}

TEST_F(LevelPhysics, LayersOneAndThreeAreApartOnlyInNetworkGames) {
  for (int mode : {0, 1, 2}) {
    FakeNetwork network(mode);
    game::ports::installNetwork(&network);
    cstl::RefPtr<GroupFilter> filter = game::physics::createLevelFilter();
    EXPECT_EQ(collide(*filter, 1, 3), mode == 0) << "mode " << mode;
  }
  // The last FakeNetwork died with the loop, so its pointer is taken out before another filter is
  // built.
  game::ports::installNetwork(nullptr);
  EXPECT_TRUE(collide(*game::physics::createLevelFilter(), 1, 3)) << "no network at all";
}

// Two boxes dropped one onto the other in the level's world.
TEST_F(LevelPhysics, GhostsPassEachOtherAndAVehicleNeverHitsItself) {
  // An equal group parts two bodies whatever the table says: layers 1 and 8 may meet, yet group 7
  // on both keeps them apart, while 7 against 6 does not. The two ghosts have different groups, so
  // it is their layer that parts them.
  struct Case {
    const char* name;
    std::uint32_t lower, upper;
    bool stacked;
  } cases[] = {
      {"two cars", GroupFilter::calcFilterInfo(1), GroupFilter::calcFilterInfo(1), true},
      {"two ghosts", GroupFilter::calcFilterInfo(game::physics::kLayerGhostVehicles, 3),
       GroupFilter::calcFilterInfo(game::physics::kLayerGhostVehicles, 4), false},
      {"ghost on a prop", GroupFilter::calcFilterInfo(game::physics::kLayerDynamicProps),
       GroupFilter::calcFilterInfo(game::physics::kLayerGhostVehicles, 4), false},
      {"one vehicle", GroupFilter::calcFilterInfo(1, 7), GroupFilter::calcFilterInfo(8, 7), false},
      {"two vehicles", GroupFilter::calcFilterInfo(1, 7), GroupFilter::calcFilterInfo(8, 6), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::PhysicsWorld& physics = start();
    {
      cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox(v(20, 1, 20));
      cstl::RefPtr<pp::RigidBody> ground = body(slab.get(), v(0, -1, 0), pp::kMotionFixed,
                                                GroupFilter::calcFilterInfo(game::physics::kLayerFixedProps));
      cstl::RefPtr<pp::Shape> cube = pp::Shape::createBox(v(0.5f, 0.5f, 0.5f));
      cstl::RefPtr<pp::RigidBody> lower = body(cube.get(), v(0, 0.5f, 0), pp::kMotionDynamic, c.lower);
      cstl::RefPtr<pp::RigidBody> upper = body(cube.get(), v(0, 2.0f, 0), pp::kMotionDynamic, c.upper);
      for (pp::RigidBody* b : {ground.get(), lower.get(), upper.get()}) physics.addEntity(b);
      physics.step(1.5f);
      // The slab's top is at 0 and a cube is 1 high, so the upper box rests at 1.5 on the lower
      // one, or falls through it to 0.5 on the ground.
      EXPECT_NEAR(upper->position().y, c.stacked ? 1.5f : 0.5f, 0.05f);
    }
    // The block above has dropped its own references to the shapes and bodies before the world
    // goes; the next case then starts a new one.
    game::physics::releaseLevelWorlds(physics);
    game::PhysicsWorld::destroy();
  }
}

TEST_F(LevelPhysics, TheWorldRecordFollowsTheThreadOption) {
  pp::WorldCinfo threaded = game::physics::levelWorldCinfo();
  EXPECT_EQ(threaded.simulationType, pp::kSimulationMultithreaded);
  EXPECT_EQ(threaded.broadPhaseHalfExtent, 2500.0f);
  EXPECT_EQ(threaded.broadPhaseBorderBehaviour, pp::kBorderFixEntity);
  EXPECT_EQ(threaded.gravity.y, -9.8f);
  EXPECT_EQ(threaded.collisionTolerance, 0.05f);
  EXPECT_EQ(threaded.solverIterations, 4);
  game::PhysicsWorld& physics = start();
  EXPECT_EQ(physics.world()->simulationType(), pp::kSimulationContinuous) << "steps on one thread";
  ASSERT_NE(physics.world()->broadPhaseBorder(), nullptr);
  setOption("HavokMultithreaded", 0);
  EXPECT_EQ(game::physics::levelWorldCinfo().simulationType, pp::kSimulationContinuous);
}

}  // namespace
