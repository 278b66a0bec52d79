// The race start, the ship horn's intervals and the graphics settings, over
// recording ports.
#include <gtest/gtest.h>

#include "game/camera/game_camera.h"
#include "game/level/ambient_sounds.h"
#include "game/level/tests/level_fixture.h"
#include "math/random/random.h"

namespace {

using level_test::LevelFixture;

// The camera exists but has no start animation to play, so playAnimCamera does the whole start
// within the one call: it settles the world, resets both cars and hands out the boosts.
TEST_F(LevelFixture, WithoutAStartCameraTheRaceStartsAtOnceAfterTheWorldSettled) {
  ASSERT_TRUE(camera::GameCamera::create());
  game::Level& level = runningLevel();
  log.calls.clear();
  level.playAnimCamera();
  camera::GameCamera::destroy();
  EXPECT_FALSE(level.animCamera().active());
  // 1.5 s of settling: 90 fixed steps heard by every car before the start.
  int settled = 0;
  // Counting one car's throttle calls counts the fixed steps, as each step gives the car one: 1.5
  // s at 60 steps a second makes 90.
  for (const std::string& call : log.calls) settled += call == "throttle 1";
  EXPECT_EQ(settled, 90);
  // The positions in the log give the order: the settling steps, the reset of car 0, that of car
  // 1, and only then the boosts.
  int reset = log.at("resetPhysics 0");
  EXPECT_GT(reset, log.at("throttle 1"));
  EXPECT_LT(reset, log.at("resetPhysics 1"));
  EXPECT_LT(log.at("resetPhysics 1"), log.at("boost 0"));
  ASSERT_EQ(vehicles.boosts.size(), 2u);
  // The first car's boost is exact. The other's is drawn at random from 0.5 up to, but not
  // including, 2, so only its range can be checked.
  EXPECT_FLOAT_EQ(vehicles.boosts[0], 0.5f);
  EXPECT_GE(vehicles.boosts[1], 0.5f);
  EXPECT_LT(vehicles.boosts[1], 2.0f);
  // The generator restarts from the published words but for its first.
  EXPECT_EQ(math::Random::global()->y, 521288629u);
}

TEST_F(LevelFixture, ASplitScreenStartsTheRaceWithoutTheFlight) {
  ASSERT_TRUE(camera::GameCamera::create());
  game::Level& level = runningLevel();
  // Set on the running level just before the start, so the mode is the only thing that can keep
  // the flight from running.
  level.gameMode().currentMode = game::GameMode::kSplitScreen;
  level.playAnimCamera();
  camera::GameCamera::destroy();
  EXPECT_EQ(vehicles.boosts.size(), 2u);
  EXPECT_FALSE(level.gameMode().cameraOverride);
}

TEST(ShipHorn, IntervalsFollowMarsagliasSequence) {
  math::Random generator;
  // These are the published starting words of the xorshift generator with four words of state. A
  // fresh Random must start from the same ones, or the two sequences differ from the first draw.
  std::uint32_t x = 123456789u, y = 362436069u, z = 521288629u, w = 88675123u;
  for (int i = 0; i < 1000; ++i) {
    // The oldest word is mixed into t, the other three move down one place, and the newest becomes
    // the next output.
    std::uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ (t ^ (t >> 8));
    float interval = game::shipHornInterval(&generator);
    // Scales the full 32-bit range to 10 to 30: w = 0 gives 10, and w = 2147483648 gives 10 + 10 =
    // 20. The largest w falls just short of 30 but can round to it as a float, so the upper bound
    // includes 30.
    EXPECT_FLOAT_EQ(interval, static_cast<float>(w * 5.0 / 1073741824.0 + 10.0)) << i;
    EXPECT_GE(interval, 10.0f);
    EXPECT_LE(interval, 30.0f);
  }
}

TEST_F(LevelFixture, GraphicsSettingsApplyTheModeOnlyWhenItChanged) {
  game::Level& level = makeLevel(false);
  // No display device here: mode 0 is 0 × 0 and every index falls back to it.
  log.calls.clear();
  level.updateGraphicSettings(7, 2, 1, 1, 1, 0, 4, 1);
  EXPECT_TRUE(log.has("displayMode 0x0"));
  log.calls.clear();
  // Against the first call only textures (1 to 3), postprocessing (1 to 0), water (1 to 2) and
  // aspect (0 to 1) differ. None of these needs the display mode set again, though their options
  // are still written.
  level.updateGraphicSettings(7, 2, 3, 0, 2, 1, 4, 1);
  EXPECT_TRUE(log.calls.empty()) << "size, vsync, antialiasing and shadows stayed";
  std::int32_t value = -1;
  struct Setting {
    const char* name;
    std::int32_t value;
  } written[] = {{"Resolution", 7},   {"XResolution", 0},        {"ShadowsQuality", 2}, {"WaterQuality", 2},
                 {"PostprocessQuality", 0}, {"Aspect", 1}, {"TexturesQuality", 3},   {"AntialiasingQuality", 4},
                 {"VsyncQuality", 1}};
  // Resolution keeps the requested index 7 even though the mode fell back, while XResolution holds
  // the width of the mode really used, 0.
  for (const Setting& s : written) {
    ASSERT_TRUE(vels::getIntOption("RHW", s.name, &value)) << s.name;
    EXPECT_EQ(value, s.value) << s.name;
  }
  log.calls.clear();
  // Only the second argument, the shadows, differs from the call before, from 2 to 1.
  level.updateGraphicSettings(7, 1, 3, 0, 2, 1, 4, 1);
  EXPECT_TRUE(log.has("displayMode 0x0")) << "the shadows changed";
}

TEST_F(LevelFixture, TheSplitScreenOptionIsReadOnEveryCall) {
  // An option that doesn't exist yet reads as off.
  EXPECT_FALSE(game::isHorzSplitScreen());
  vels::addIntOption(nullptr, "HorzSplitScreen");
  vels::writeIntOption(nullptr, "HorzSplitScreen", 1);
  EXPECT_TRUE(game::isHorzSplitScreen());
  vels::writeIntOption(nullptr, "HorzSplitScreen", 0);
  EXPECT_FALSE(game::isHorzSplitScreen());
  // Removed and made again: the option is found anew.
  vels::removeOption(nullptr, "HorzSplitScreen");
  EXPECT_FALSE(game::isHorzSplitScreen());
  vels::addIntOption(nullptr, "HorzSplitScreen");
  // Any value other than zero counts as on, not just 1.
  vels::writeIntOption(nullptr, "HorzSplitScreen", 2);
  EXPECT_TRUE(game::isHorzSplitScreen());
}

}  // namespace
