/*
 * Runs the developer keys against a real input system, statistics manager and physics world, with
 * a test device as the keyboard. A key level set on the device takes effect when the timer
 * collection is updated, so the tests drive everything through frames. The results are read back
 * from the statistics manager and the physics world. The developer mode flag must be set before
 * the keys are started.
 */
#include "app/game/developer_keys.h"

#include <gtest/gtest.h>

#include "app/gprj/config_flags.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/vels/options.h"
#include "core/stats/stat_manager.h"
#include "game/physics/physics_world.h"
#include "gfx/debug/helper.h"
#include "input/inp/device_list.h"
#include "input/inp/input_system.h"
#include "input/tests/test_device.h"

namespace game {
namespace {

// 20 ms a frame, which is 1 / 0.02 = 50 frames a second; the text check at the end looks for both
// numbers.
constexpr float kFrame = 0.02f;

class DeveloperKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(ornp::createEndFrameCollection());
    ASSERT_TRUE(inp::InputSystem::create());
    ASSERT_TRUE(inp::InputSystem::createDevices());
    keyboard_ = new inp::testing::TestDevice(inp::kKeyboard);
    ASSERT_TRUE(inp::InputSystem::getDeviceManager()->addDevice(keyboard_));
    ASSERT_TRUE(stats::StatManager::create());
    ASSERT_TRUE(PhysicsWorld::create(PhysicsWorld::kMemoryBlockSize, PhysicsWorld::kStackAreaSize));
  }
  // The keys stop first, while the services they use still exist. The mode flag outlives a test,
  // so it is cleared for the next one, which may expect to start outside developer mode.
  void TearDown() override {
    stopDeveloperKeys();
    gprj::setDeveloperMode(false);
    PhysicsWorld::destroy();
    stats::StatManager::destroy();
    inp::InputSystem::destroy();
    ornp::destroyEndFrameCollection();
    ornp::destroyTimerCollection();
    vels::destroyRegistry();
  }

  // One frame with the key held at that level, through the timer collection.
  void frame(std::int32_t key, float level) {
    keyboard_->set(key, level);
    ornp::getTimerCollection()->Update(kFrame);
  }
  // The second frame lets go of the key, so that a later press of the same key counts as a new
  // one.
  void press(std::int32_t key) {
    frame(key, 1.0f);
    frame(key, 0.0f);
  }

  inp::testing::TestDevice* keyboard_ = nullptr;
};

// Starting still answers true here: outside developer mode there is nothing to make, which is no
// failure.
TEST_F(DeveloperKeysTest, OutsideDeveloperModeNothingIsMade) {
  ASSERT_TRUE(startDeveloperKeys());
  EXPECT_FALSE(DeveloperKeys::exists());
  EXPECT_FALSE(debug::Helper::exists());
  EXPECT_FALSE(stats::StatManager::get()->hasKeys());
}

TEST_F(DeveloperKeysTest, TheKeysShowTheFrameStatisticsAndTurnThePhysicsLinesOnAndOff) {
  gprj::setDeveloperMode(true);
  ASSERT_TRUE(startDeveloperKeys());
  ASSERT_TRUE(DeveloperKeys::exists());
  EXPECT_TRUE(debug::Helper::exists()) << "the queue the physics lines go to";
  stats::StatManager& manager = *stats::StatManager::get();
  ASSERT_EQ(manager.tableCount(), 1);
  EXPECT_STREQ(manager.table(0)->name, DeveloperKeys::kStatsTable);
  EXPECT_EQ(manager.table(0)->count, 2);
  char text[stats::kDisplayWidth * stats::kDisplayHeight + 64];

  // Both flags are checked after each press, so a key that also changed the other's state would
  // show.
  struct Step {
    std::int32_t key;
    bool statsVisible;
    bool physicsLines;
  } steps[] = {
      {DeveloperKeys::kStatsToggleKey, true, false},
      {DeveloperKeys::kDebugLinesKey, true, true},
      {DeveloperKeys::kStatsToggleKey, false, true},
      {DeveloperKeys::kDebugLinesKey, false, false},
  };
  for (const Step& s : steps) {
    press(s.key);
    EXPECT_EQ(manager.visible(), s.statsVisible) << s.key;
    EXPECT_EQ(PhysicsWorld::get()->visualDebugger(), s.physicsLines) << s.key;
  }
  // Frames of 20 ms read as such.
  manager.formatText(text, sizeof text);
  // The statistics are hidden again by now, yet the text still holds the timings of the eight
  // frames pressed above.
  EXPECT_NE(std::string(text).find("20.00"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("50.0"), std::string::npos) << text;

  stopDeveloperKeys();
  EXPECT_FALSE(DeveloperKeys::exists());
  EXPECT_FALSE(debug::Helper::exists());
  EXPECT_EQ(manager.tableCount(), 0) << "the frame statistics leave with the keys";
}

}  // namespace
}  // namespace game
