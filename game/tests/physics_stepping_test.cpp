/*
 * Checks how frame times turn into fixed physics steps, and what the listener, the second world,
 * the shown transforms and the debug drawing see of them. A frame's time goes into
 * PhysicsWorld::step, which runs whole steps ahead of the time asked for, so a shown position is
 * blended back from the latest step. Tests that loop over cases release the worlds and destroy the
 * physics each time round, because start() creates both anew.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/physics/conversions.h"
#include "game/physics/game_phys_interaction_object.h"
#include "gfx/debug/helper.h"
#include "gfx/scene/camera.h"
#include "physics_fixture.h"

namespace {

using namespace game_test;
using game::PhysicsWorld;

// Writes "p" and "s" for each call, and what it was given.
struct RecordingListener : game::GamePhysInteractionObject {
  void physicsSubStep(float dt) override {
    calls += 's';
    EXPECT_EQ(dt, PhysicsWorld::kFixedStep);
  }
  void prePhysicsSubStep(float dt) override {
    calls += 'p';
    EXPECT_EQ(dt, PhysicsWorld::kFixedStep);
    // Removes the listener from inside its own callback, so the world has to look it up afresh
    // before the next call.
    if (clearInPre) PhysicsWorld::get()->setStepListener(nullptr);
  }
  std::string calls;
  bool clearInPre = false;
};

using PhysicsStepping = PhysicsFixture;

TEST_F(PhysicsStepping, FramesRunTheFixedStepsTheirTimeNeeds) {
  // The step counts follow from a fixed step of 1/60 second: 10000 frames of 1/120 make 5000
  // steps, 0.1 makes 6, and 1.5 makes 90 in a single frame. Sixteen frames of 0.001 add up to
  // 0.016, less than one step, yet one has run because the first frame needs it.
  struct Case {
    float dt;
    int frames;
    int steps;
  } cases[] = {
      {1.0f / 120.0f, 10000, 5000},
      {0.1f, 6, 36},
      {1.5f, 1, 90},
      {PhysicsWorld::kFixedStep, 600, 600},
      {0.001f, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dt);
    RecordingListener listener;
    PhysicsWorld& physics = start(0, &listener);
    pp::World& world = *physics.world();
    std::uint64_t before = 0;
    for (int f = 0; f < c.frames; ++f) {
      physics.step(c.dt);
      // The world's count is a running total, so the frame's own share is the difference from the
      // last one.
      std::uint64_t ran = world.stepCount() - before;
      before = world.stepCount();
      // Comparing floats exactly works here because the table holds the very same constants. The
      // half-step frames alternate: the first runs a step and uses half of it, the second uses the
      // rest and runs none.
      if (c.dt == 1.0f / 120.0f) {
        ASSERT_EQ(ran, f % 2 == 0 ? 1u : 0u) << "frame " << f;
      }
      if (c.dt == 0.1f) {
        ASSERT_EQ(ran, 6u);
      }
    }
    EXPECT_EQ(world.stepCount(), static_cast<std::uint64_t>(c.steps));
    std::string expected;
    // Every step must call the listener before and after, in that order, with no two steps
    // interleaved.
    for (int i = 0; i < c.steps; ++i) expected += "ps";
    EXPECT_EQ(listener.calls, expected);
    game::physics::releaseLevelWorlds(physics);
    PhysicsWorld::destroy();
  }
}

TEST_F(PhysicsStepping, AListenerClearedInItsFirstCallHearsNoMore) {
  RecordingListener listener;
  listener.clearInPre = true;
  PhysicsWorld& physics = start(0, &listener);
  physics.step(0.1f);
  // Not even the closing call of the same step arrives once the listener is gone.
  EXPECT_EQ(listener.calls, "p");
  EXPECT_EQ(physics.world()->stepCount(), 6u) << "the steps still run";
  EXPECT_EQ(physics.stepListener(), nullptr);
}

TEST_F(PhysicsStepping, WithoutAWorldNothingSteps) {
  // Creates the physics directly, since start() would also make the worlds.
  ASSERT_TRUE(PhysicsWorld::create(PhysicsWorld::kMemoryBlockSize, PhysicsWorld::kStackAreaSize));
  RecordingListener listener;
  PhysicsWorld::get()->setStepListener(&listener);
  PhysicsWorld::get()->step(1.0f);
  PhysicsWorld::get()->stepWorldOnce();
  EXPECT_EQ(listener.calls, "");
}

TEST_F(PhysicsStepping, TheSecondWorldStepsItsShareOfEveryMainStep) {
  for (int mode : {game::ports::kServer, game::ports::kClient}) {
    PhysicsWorld& physics = start(mode);
    ASSERT_NE(physics.netWorld(), nullptr);
    EXPECT_EQ(physics.netWorldStepTime(), 0.3f);
    physics.step(PhysicsWorld::kFixedStep);
    // The second world advances 0.3 seconds for one main step, which is 18 steps of 1/60. With its
    // step time set to one fixed step it adds a single one, giving 19.
    EXPECT_EQ(physics.netWorld()->stepCount(), 18u);
    physics.setNetWorldStepTime(PhysicsWorld::kFixedStep);
    physics.stepWorldOnce();
    EXPECT_EQ(physics.netWorld()->stepCount(), 19u);
    game::physics::releaseLevelWorlds(physics);
    EXPECT_EQ(physics.netWorld(), nullptr);
    PhysicsWorld::destroy();
  }
  PhysicsWorld& single = start(game::ports::kNoNetworkGame);
  EXPECT_EQ(single.netWorld(), nullptr);
}

TEST_F(PhysicsStepping, BodiesAreShownHalfwayAfterHalfAStep) {
  PhysicsWorld& physics = start();
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(0.5f, 0.5f, 0.5f));
  cstl::RefPtr<pp::RigidBody> moving = body(box.get(), v(0, 10, 0), pp::kMotionKeyframed);
  physics.addEntity(moving.get());
  moving->setLinearVelocity(v(6, 0, 0));
  physics.step(1.0f / 120.0f);
  // The whole step has already run, moving the body 6 / 60 = 0.1, while only half of its time has
  // passed. The shown position is therefore 0.05, and the next frame reaches 0.1 without a new
  // step.
  EXPECT_NEAR(moving->position().x, 0.1f, 1e-5f);
  EXPECT_NEAR(game::physics::getInterpolatedTransform(*moving).translation.x, 0.05f, 1e-5f);
  physics.step(1.0f / 120.0f);
  EXPECT_NEAR(game::physics::getInterpolatedTransform(*moving).translation.x, 0.1f, 1e-5f);
  physics.removeEntity(moving.get());
  EXPECT_NEAR(game::physics::getInterpolatedTransform(*moving).translation.x, 0.1f, 1e-5f) << "in no world";
}

TEST_F(PhysicsStepping, TheVisualDebuggerDrawsTheWorldAndTheCamera) {
  for (int enabled : {0, 1}) {
    setOption("EnableVisualDebugger", enabled);
    ASSERT_TRUE(debug::Helper::create());
    PhysicsWorld& physics = start();
    {
      // Physics objects go before the physics and its memory.
      cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(0.5f, 0.5f, 0.5f));
      // The temporary reference ends with this statement and the box's with the block, so from
      // then on the world alone keeps the body alive.
      physics.addEntity(body(box.get(), v(0, 0, 0)).get());
    }
    physics.postStep();
    // Taken before the camera is shown, so that the difference afterwards counts the camera's
    // records alone.
    std::uint32_t lines = debug::Helper::get()->count();
    gfx::Camera camera;
    physics.showCamera(camera, "game");
    std::uint32_t marks = debug::Helper::get()->count() - lines;
    if (enabled) {
      // A box has 12 edges, so at least that many lines are due. The camera adds three records,
      // the last of them its label.
      EXPECT_GE(lines, 12u);
      ASSERT_EQ(marks, 3u);
      const debug::ShapeRecord* text = debug::Helper::get()->record(lines + 2);
      EXPECT_EQ(text->kind, debug::kShapeText);
    } else {
      EXPECT_EQ(lines + marks, 0u);
    }
    game::physics::releaseLevelWorlds(physics);
    PhysicsWorld::destroy();
    debug::Helper::destroy();
  }
}

}  // namespace
