/*
 * Builds the surroundings the physics tests run in and takes them down again. SetUp makes the
 * option registry, start() puts a fake network in place before it creates the physics and its
 * level worlds, and body() makes rigid bodies that belong to no world until a test adds them. A
 * test that wants the physics without worlds calls PhysicsWorld::create itself instead of start().
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/vels/options.h"
#include "game/physics/level_physics.h"
#include "game/physics/physics_world.h"
#include "game/ports/network.h"
#include "game/ports/vehicles.h"

namespace game_test {

namespace pp = platform::physics;

inline pp::Vector4 v(float x, float y, float z) { return {x, y, z, 0}; }

struct FakeNetwork final : game::ports::Network {
  explicit FakeNetwork(int mode) : mode(mode) {}
  int sessionMode() const override { return mode; }
  int mode;
};

// The physics with a level's worlds, in a registry holding the given options.
class PhysicsFixture : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vels::createRegistry()); }
  void TearDown() override {
    // A test may never have created the physics or may already have destroyed it, so null is
    // normal here. Worlds go before the physics that holds them, and the registry goes last.
    if (game::PhysicsWorld* physics = game::PhysicsWorld::get()) game::physics::releaseLevelWorlds(*physics);
    game::PhysicsWorld::destroy();
    game::ports::installNetwork(nullptr);
    game::ports::installVehicles(nullptr);
    vels::destroyRegistry();
  }

  void setOption(const char* name, int value) {
    vels::addIntOption(nullptr, name);
    vels::writeIntOption(nullptr, name, value);
  }

  game::PhysicsWorld& start(int networkMode = 0, game::GamePhysInteractionObject* listener = nullptr) {
    // The port keeps a pointer, so the network is a fixture member that outlives this call. It
    // goes in first because the mode decides whether createLevelWorlds makes a second world.
    network_ = FakeNetwork(networkMode);
    game::ports::installNetwork(&network_);
    EXPECT_TRUE(game::PhysicsWorld::create(game::PhysicsWorld::kMemoryBlockSize, game::PhysicsWorld::kStackAreaSize));
    game::PhysicsWorld& physics = *game::PhysicsWorld::get();
    game::physics::createLevelWorlds(physics, listener);
    return physics;
  }

  cstl::RefPtr<pp::RigidBody> body(pp::Shape* shape, pp::Vector4 at, std::uint8_t motion = pp::kMotionDynamic,
                                   std::uint32_t word = 0) {
    pp::RigidBodyInfo info;
    info.shape = shape;
    info.transform = pp::Transform::translated(at.x, at.y, at.z);
    info.motionType = motion;
    info.filterWord = word;
    return pp::RigidBody::create(info);
  }

  FakeNetwork network_{0};
};

}  // namespace game_test
