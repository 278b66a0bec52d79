// The race frame as the calls it makes through the ports, over real physics.
#include <gtest/gtest.h>

#include "game/camera/zero_camera.h"
#include "game/environment/environment_object.h"
#include "game/ports/level_effects.h"
#include "gfx/queue/render_buckets.h"
#include "game/level/tests/level_fixture.h"
#include "input/inp/device_list.h"

namespace {

using level_test::LevelFixture;

// These four calls are made in every state of the level. The rest of the frame and both physics
// callbacks depend on the level running, so they must leave no trace in the log.
TEST_F(LevelFixture, NothingOfTheRaceRunsBeforeTheLevelRuns) {
  game::Level& level = makeLevel(false);
  level.update(0.016f);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"achievements", "callbacks", "clearViewSlots", "beginFrameTiming"}));
  log.calls.clear();
  level.physicsSubStep(game::PhysicsWorld::kFixedStep);
  level.prePhysicsSubStep(game::PhysicsWorld::kFixedStep);
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(LevelFixture, ARunningFrameStepsEverySystemInOrder) {
  game::Level& level = runningLevel();
  log.calls.clear();
  // Several fixed steps of physics in this frame.
  level.update(0.05f);
  // Other calls may lie between these, but each must come later than the one before it.
  // Controllers are read before the physics step that uses them, and the cars and the camera
  // follow after it, so they see the new positions.
  const char* order[] = {"achievements", "callbacks",    "clearViewSlots", "vibration 0", "purgeRings",
                         "volumes off",  "controller 0", "controller 1",   "throttle 0",  "controllerValue 0",
                         "vehicle 0",    "vehicle 1",    "camera 0",       "network"};
  int previous = -1;
  for (const char* call : order) {
    int at = log.at(call);
    EXPECT_GT(at, previous) << call;
    previous = at;
  }
  // Car 1 stands for both. At 60 steps a second 0.05 s makes three steps, but rounding may leave
  // one for the next frame, so only two are required.
  int throttles = 0, values = 0;
  for (const std::string& call : log.calls) {
    throttles += call == "throttle 1";
    values += call == "controllerValue 1";
  }
  EXPECT_GE(throttles, 2);
  // Both calls belong to the fixed step, so they must come in equal numbers however many steps the
  // frame had.
  EXPECT_EQ(values, throttles);
  EXPECT_FALSE(log.has("pause 0"));
  EXPECT_FLOAT_EQ(level.gameStep(), 0.05f);
  // The environment's clock ran one and a half times as far as the game step: 0.05 * 1.5 = 0.075.
  EXPECT_FLOAT_EQ(level.environmentTime(), 0.075f);
}

// Writes to the fixture's own log instead of one of its own, so that its calls can be placed among
// those of the other ports.
struct RecordingEffects final : game::ports::LevelEffects {
  explicit RecordingEffects(level_test::CallLog& log) : log(log) {}
  void renderTrails(gfx::RenderBuckets&) override { log.add("trails"); }
  void renderSparks(const gfx::Camera&, gfx::RenderBuckets&) override { log.add("sparks"); }
  level_test::CallLog& log;
};

TEST_F(LevelFixture, AViewDrawsTheTrailsTheCarsTheOcclusionThenTheSparks) {
  RecordingEffects effects{log};
  game::ports::installLevelEffects(&effects);
  game::Level& level = runningLevel();
  log.calls.clear();
  const int seen = 0;
  gfx::RenderBuckets frame;
  gfx::Camera camera;
  // The x of 3 comes back in the log as "occlusion 3", which ties the occlusion to this view's
  // camera.
  camera.position = {3, 0, 0, 1};
  level.render(camera, 0, &seen, game::EnvironmentBuckets{}, &frame);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"trails", "renderVehicles seen", "occlusion 3", "sparks"}));
  log.calls.clear();
  // Without the frame's buckets the trails and sparks have nowhere to go.
  level.render(camera, 0, &seen, game::EnvironmentBuckets{});
  // The port holds a pointer to a local object, so it is cleared before the test ends.
  game::ports::installLevelEffects(nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"renderVehicles seen", "occlusion 3"}));
}

TEST_F(LevelFixture, AFreeCameraPausesTheRaceButNotTheNetwork) {
  inp::DeviceList devices;
  ASSERT_TRUE(camera::ZeroCamera::create(&devices));
  // Creating the camera is not enough; the level pauses the race while this flag is set.
  camera::ZeroCamera::get()->enabled = true;
  game::Level& level = runningLevel();
  log.calls.clear();
  level.update(0.05f);
  // Destroyed before the devices it was given, which are local to this test.
  camera::ZeroCamera::destroy();
  EXPECT_TRUE(log.has("pause 0"));
  EXPECT_FALSE(log.has("pause 1")) << "only locally driven cars pause";
  EXPECT_TRUE(log.has("volumes off"));
  EXPECT_TRUE(log.has("network"));
  for (const char* raceCall : {"purgeRings", "controller 0", "throttle 0", "vehicle 0", "camera 0"})
    EXPECT_FALSE(log.has(raceCall)) << raceCall;
  // The environment's clock stands still along with the race.
  EXPECT_FLOAT_EQ(level.environmentTime(), 0.0f);
}

TEST_F(LevelFixture, AReloadRequestRunsOnlyTheReloadInTheNextTick) {
  game::Level& level = runningLevel();
  // Only records the request. The work is done by the next update, which does it in place of the
  // race and the network.
  level.requestFastReload();
  log.calls.clear();
  level.update(0.016f);
  EXPECT_TRUE(log.has("hide 0") && log.has("hide 1"));
  EXPECT_TRUE(log.has("addToWorld 1") && log.has("boostTime 1"));
  EXPECT_TRUE(log.has("restartAi 1"));
  EXPECT_FALSE(log.has("restartAi 0")) << "the player's car keeps its controller";
  for (const char* raceCall : {"purgeRings", "controller 0", "vehicle 0", "camera 0", "network"})
    EXPECT_FALSE(log.has(raceCall)) << raceCall;
  // The request is used up within that one update, so the following frame is an ordinary one
  // again.
  EXPECT_EQ(level.reloadState(), game::Level::kNoReload);
}

TEST_F(LevelFixture, AStillNetworkClockGivesTheDefaultStep) {
  network.mode = game::ports::kServer;
  game::Level& level = makeLevel(false);
  // The clock counts in microseconds and the step is its difference from the last reading: 250000
  // from a start of zero gives 0.25 s.
  network.clock = 250000;
  level.update(0.016f);
  EXPECT_FLOAT_EQ(level.networkStep(), 0.25f);
  // The clock hasn't moved, so the difference would be zero. The frame's own 0.016 is used in its
  // place.
  level.update(0.016f);
  EXPECT_FLOAT_EQ(level.networkStep(), 0.016f);
  // The clock moves on by 10000, so the step is 0.01 s. It overrides the 0.016 passed in, and the
  // elapsed game time follows it.
  network.clock = 260000;
  level.update(0.016f);
  EXPECT_FLOAT_EQ(level.networkStep(), 0.01f);
  EXPECT_FLOAT_EQ(level.frameGameElapsed(), 0.01f);
}

TEST_F(LevelFixture, AnUnloadReturnsToTheUnloadedState) {
  game::Level& level = runningLevel();
  // Puts a value into each of the fields that the unload must clear, so the checks below can't
  // pass on defaults alone.
  level.gameMode().screenPlayer[0] = level_test::RecordingVehicles::vehicle(cars[1]);
  level.gameMode().cameraOverride = true;
  level.requestFastReload();
  log.calls.clear();
  level.OnUnloadMap();
  EXPECT_FALSE(level.isRunning());
  EXPECT_EQ(level.reloadState(), game::Level::kNoReload);
  EXPECT_EQ(level.gameMode().screenPlayer[0], nullptr);
  EXPECT_FALSE(level.gameMode().cameraOverride);
  EXPECT_EQ(game::PhysicsWorld::get()->world(), nullptr);
  // The listener is cleared as well, or later steps would still call into a level that has been
  // unloaded.
  EXPECT_EQ(game::PhysicsWorld::get()->stepListener(), nullptr);
  EXPECT_TRUE(log.has("releaseRings") && log.has("volumes off") && log.has("writer none"));
}

// Slow motion from the level's preset, case by case: frames of dt with the
// camera vehicle's rotation and ground distance.
TEST_F(LevelFixture, SlowMotionFollowsItsPreset) {
  struct Case {
    const char* name;
    std::int32_t force;
    float fadeTime;
    float rotation;
    float ground;
    std::uint32_t mode;
    int frames;
    float weight;
  } cases[] = {
      {"FadeTime 0 jumps to full", 0, 0.0f, 45, 10, 0, 1, 1.0f},
      {"FadeTime 0.5 is half way after 0.25 s", 0, 0.5f, 45, 10, 0, 5, 0.5f},
      {"FadeTime 0.5 is full after 0.5 s", 0, 0.5f, 45, 10, 0, 10, 1.0f},
      {"a rotation equal to EnterDegree does not start it", 0, 0.0f, 30, 10, 0, 1, 0.0f},
      {"a height equal to EnterHeight does not start it", 0, 0.0f, 45, 2, 0, 1, 0.0f},
      {"forceSloMo starts it on the ground", 1, 0.0f, 0, 0, 0, 1, 1.0f},
      {"split screen leaves the weight alone", 1, 0.0f, 45, 10, game::GameMode::kSplitScreen, 3, 0.0f},
  };
  // The level finds its preset through this object, so it has to exist before the first case
  // imports one.
  ASSERT_TRUE(game::SloMo::create());
  for (const Case& c : cases) {
    game::SloMoData preset{};
    preset.forceSloMo = c.force;
    preset.EnterDegree = 30;
    preset.EnterHeight = 2;
    preset.ExitHeight = 1;
    preset.FadeTime = c.fadeTime;
    preset.TimeCoef = 0.25f;
    preset.BlurAmount = 0.5f;
    void* out = nullptr;
    game::SloMo::get()->OnDataImport(&preset, &out);
    game::Level& level = makeLevel(false);
    // Sets the flag directly, without loading a map, as the slow motion needs only a running level
    // and the values of the vehicles port.
    level.setRunning(true);
    level.gameMode().currentMode = c.mode;
    vehicles.rotation = c.rotation;
    vehicles.groundDistance = c.ground;
    // With a FadeTime of 0.5 each frame adds 0.05 / 0.5 = 0.1 to the weight, so five frames give
    // 0.5 and ten give 1.
    for (int i = 0; i < c.frames; ++i) level.update(0.05f);
    EXPECT_NEAR(level.slowMotionWeight(), c.weight, 1e-5f) << c.name;
    EXPECT_NEAR(level.getScreenBlur(0), c.weight * 0.5f, 1e-5f) << c.name;
    // Read before the next update, because a frame is slowed by the weight the previous one left.
    // For the half-way case that is 0.5, so the step is (1 - 0.75 * 0.5) * 0.05 = 0.03125, while
    // that same update already raises the weight further.
    float weight = level.slowMotionWeight();
    level.update(0.05f);
    EXPECT_NEAR(level.gameStep(), (1.0f + (0.25f - 1.0f) * weight) * 0.05f, 1e-6f) << c.name;
    // Each case gets a new level, so the weight starts from zero again.
    game::Level::destroy();
  }
}

TEST_F(LevelFixture, RunningSlowMotionHoldsWhileHigherThanItsExitHeight) {
  game::SloMoData preset{};
  preset.EnterDegree = 30;
  preset.EnterHeight = 2;
  preset.ExitHeight = 1;
  // Running: the rotation no longer counts, the exit height does, strictly.
  EXPECT_FALSE(game::slowMotionTrigger(&preset, 0.1f, &vehicles, level_test::RecordingVehicles::vehicle(cars[0])));
  vehicles.groundDistance = 1.5f;
  // A weight above zero means that slow motion is running. A height of 1.5 is under the 2 needed
  // to enter but over the exit height of 1, so it holds.
  EXPECT_TRUE(game::slowMotionTrigger(&preset, 0.1f, &vehicles, level_test::RecordingVehicles::vehicle(cars[0])));
  // The same height with a weight of zero has to meet the conditions for entering, and 1.5 is not
  // above 2.
  EXPECT_FALSE(game::slowMotionTrigger(&preset, 0.0f, &vehicles, level_test::RecordingVehicles::vehicle(cars[0])));
  // Exactly the exit height, which already ends it.
  vehicles.groundDistance = 1.0f;
  EXPECT_FALSE(game::slowMotionTrigger(&preset, 0.1f, &vehicles, level_test::RecordingVehicles::vehicle(cars[0])));
  // Without a preset there is no slow motion, whatever the weight.
  EXPECT_FALSE(game::slowMotionTrigger(nullptr, 0.1f, &vehicles, level_test::RecordingVehicles::vehicle(cars[0])));
}

}  // namespace
