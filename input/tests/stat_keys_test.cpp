/*
 * Runs the statistics display's keys end to end: a hand-set keyboard sits in the real device list,
 * bindKeys names a device kind and two channels, and each manager update reads them. The fixture's
 * frame helper sets one key and updates once, so a press or release lasts exactly as many frames
 * as the test calls it. One statistic over an int stands by to show whether a reset took place.
 */
#include <gtest/gtest.h>

#include "app/vels/options.h"
#include "core/stats/stat_manager.h"
#include "input/inp/device_list.h"
#include "input/inp/input_system.h"
#include "input/tests/test_device.h"

namespace inp {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr std::int32_t kToggle = 10;
constexpr std::int32_t kReset = 11;

class StatKeys : public ::testing::Test {
 protected:
  // The registry and input system come first because the keyboard has to be in the device list
  // before an update can read it. TearDown undoes the three in reverse.
  void SetUp() override {
    vels::createRegistry();
    ASSERT_TRUE(InputSystem::create());
    ASSERT_TRUE(InputSystem::createDevices());
    keyboard = new testing::TestDevice(kKeyboard);
    ASSERT_TRUE(InputSystem::getDeviceManager()->addDevice(keyboard));
    ASSERT_TRUE(stats::StatManager::create());
    manager = stats::StatManager::get();
    stat = new stats::ValueStat<std::int32_t>("speed", "%d", &value);
    ASSERT_TRUE(manager->addStat(stat, "car"));
  }
  void TearDown() override {
    stats::StatManager::destroy();
    InputSystem::destroy();
    vels::destroyRegistry();
  }

  // One frame with the key at that level.
  void frame(std::int32_t key, float level) {
    keyboard->set(key, level);
    manager->update(kFrame);
  }

  testing::TestDevice* keyboard = nullptr;
  stats::StatManager* manager = nullptr;
  stats::ValueStat<std::int32_t>* stat = nullptr;
  std::int32_t value = 7;
};

TEST_F(StatKeys, WithoutKeysUpdateDoesNothing) {
  // The key is fully down, so only the absence of a binding keeps the display hidden.
  keyboard->set(kToggle, 1.0f);
  manager->update(kFrame);
  EXPECT_FALSE(manager->hasKeys());
  EXPECT_FALSE(manager->visible());
}

TEST_F(StatKeys, TheToggleKeyFlipsTheDisplayOncePerPress) {
  manager->bindKeys(kKeyboard, kToggle, kReset);
  ASSERT_TRUE(manager->hasKeys());
  struct Step {
    float level;
    bool visible;
  };
  // Held keys toggle once; between the thresholds the key keeps its state.
  const Step steps[] = {{0.3f, false}, {0.5f, true}, {1.0f, true}, {0.2f, true}, {0.5f, true},
                        {0.1f, true},  {0.9f, false}, {0.9f, false}, {0.0f, false}, {0.45f, true}};
  // The steps pin down the thresholds: 0.3 does not press but 0.45 does, and 0.2 does not release
  // but 0.1 does. That is why 0.5 after 0.2 changes nothing, while 0.9 after 0.1 hides the
  // display.
  for (const Step& s : steps) {
    frame(kToggle, s.level);
    EXPECT_EQ(manager->visible(), s.visible) << "level " << s.level;
  }
}

TEST_F(StatKeys, TheResetKeyClearsEveryStatistic) {
  manager->bindKeys(kKeyboard, kToggle, kReset);
  manager->sampleAll();
  manager->sampleAll();
  ASSERT_EQ(stat->sampleCount(), 2);
  frame(kReset, 1.0f);
  EXPECT_EQ(stat->sampleCount(), 0);
  char cell[16];
  stat->format(cell, sizeof cell, stats::kMax);
  // With no samples left the maximum prints as a dash, not as a number.
  EXPECT_STREQ(cell, "-");
  EXPECT_FALSE(manager->visible());
}

TEST_F(StatKeys, ATogglePressInTheSameFrameWinsOverReset) {
  manager->bindKeys(kKeyboard, kToggle, kReset);
  manager->sampleAll();
  // Set directly, not through frame, which would run an update and let the reset act before the
  // toggle key is down.
  keyboard->set(kReset, 1.0f);
  frame(kToggle, 1.0f);
  EXPECT_TRUE(manager->visible());
  EXPECT_EQ(stat->sampleCount(), 1);
}

TEST_F(StatKeys, ASecondBindingReplacesTheFirst) {
  manager->bindKeys(kKeyboard, kToggle, kReset);
  manager->bindKeys(kKeyboard, 20, 21);
  // The old toggle channel stays down for the rest of the test and still has no effect.
  frame(kToggle, 1.0f);
  EXPECT_FALSE(manager->visible());
  frame(20, 1.0f);
  EXPECT_TRUE(manager->visible());
}

TEST_F(StatKeys, KeysOfAnotherKindAreNotRead) {
  // The channel numbers match the pressed key, so only the device kind differs.
  manager->bindKeys(kJoystick, kToggle, kReset);
  frame(kToggle, 1.0f);
  EXPECT_FALSE(manager->visible());
}

// This test skips the fixture, so it creates no input system and the update has to cope without a
// device list.
TEST(StatKeysWithoutInput, BindingWithoutAnInputSystemReadsNothing) {
  ASSERT_TRUE(stats::StatManager::create());
  stats::StatManager* manager = stats::StatManager::get();
  manager->bindKeys(kKeyboard, kToggle, kReset);
  manager->update(kFrame);
  EXPECT_FALSE(manager->visible());
  stats::StatManager::destroy();
}

}  // namespace
}  // namespace inp
