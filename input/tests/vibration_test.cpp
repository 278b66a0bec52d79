/*
 * Checks vibration from single slots up to a virtual controller. The first group drives a
 * ComplexVibrationManager against a device that logs its commands, with actions imported directly
 * into GameVibraSystem, and counts frames of a sixtieth of a second. The second group puts
 * JoystickVibraSystem on top of a real device list and looks at the rumble values or stops that
 * reach the device. The actions are locals whose addresses the game system keeps, so each has to
 * live as long as it may be played.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/gprj/application_base.h"
#include "app/ornp/hdl_timer.h"
#include "input/inp/device_joystick.h"
#include "input/tests/sdl_fixture.h"
#include "input/tests/test_device.h"
#include "input/vdm/complex_vibration_manager.h"
#include "input/vdm/game_vibra_system.h"
#include "input/vdm/joystick_vibra_system.h"

namespace {

using vdm::VibraActionData;

constexpr float kFrame = 1.0f / 60.0f;

// A device that keeps every motor command it is sent.
struct MotorLog : inp::testing::TestDevice {
  // The manager sends one command per update, so the last entry belongs to the frame just run.
  // Stops are counted apart and add no entry here.
  std::vector<std::pair<int, bool>> commands;
  int stops = 0;
  bool setVibration(std::uint8_t big, bool small, std::int32_t) override {
    commands.emplace_back(big, small);
    return true;
  }
  bool stopVibration() override {
    ++stops;
    return true;
  }
};

// Takes the times in the order they play, rise, hold, fall, and puts them into the record's own
// order, where the fall comes first.
VibraActionData action(std::int32_t n, float acc, float rotate, float braking, std::int32_t power, float delayS = 0,
                       float rotateS = 0) {
  return VibraActionData{n, braking, acc, rotate, power, delayS, rotateS, 0, 0};
}

class Vibration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(vdm::GameVibraSystem::create());
    queue.target = &device;
  }
  void TearDown() override {
    vdm::GameVibraSystem::destroy();
    ornp::destroyTimerCollection();
  }
  void load(VibraActionData* record) { ASSERT_TRUE(game()->OnDataImport(record, nullptr)); }
  static vdm::GameVibraSystem* game() { return vdm::GameVibraSystem::get(); }
  // One frame as the game runs it: timers (which clear PatternActive), then the level.
  void frame() {
    // The order matters: a playing slot sets PatternActive again after the timer cleared it. The
    // other way round, the flag would read 0 after every frame.
    ornp::getTimerCollection()->Update(kFrame);
    manager.update(kFrame);
  }

  MotorLog device;
  vdm::VibrationQueue queue;
  vdm::ComplexVibrationManager manager{&queue};
};

TEST_F(Vibration, TheBigMotorRisesHoldsAndFalls) {
  VibraActionData a = action(0, 0.2f, 0.3f, 0.5f, 200);
  load(&a);
  ASSERT_TRUE(manager.startAction(0));
  std::vector<int> levels;
  std::vector<bool> active;
  for (int i = 0; i < 70; ++i) {
    frame();
    levels.push_back(device.commands.back().first);
    active.push_back(a.PatternActive != 0);
    EXPECT_FALSE(device.commands.back().second) << i;
  }
  // Rise over 12 frames, hold 18, fall 30.
  EXPECT_EQ(levels[0], 16);
  EXPECT_GE(levels[10], 180);
  // The frame that ends a phase leaves the level as it was, so index 11 repeats the 183 of index
  // 10 and index 12 is the first at 200.
  for (int i = 12; i < 29; ++i) EXPECT_EQ(levels[i], 200) << i;
  EXPECT_LT(levels[40], 200);
  EXPECT_GT(levels[40], levels[50]);
  for (int i = 61; i < 70; ++i) EXPECT_EQ(levels[i], 0) << i;
  for (int i = 1; i < 12; ++i) EXPECT_GE(levels[i], levels[i - 1]) << i;
  for (int i = 31; i < 70; ++i) EXPECT_LE(levels[i], levels[i - 1]) << i;
  EXPECT_TRUE(active[0]);
  EXPECT_TRUE(active[28]);
  // The fall does not mark the action as playing, so the flag is already clear here while the
  // motor is still running down, at about 160.
  EXPECT_FALSE(active[35]);
  EXPECT_FALSE(active[69]);
}

TEST_F(Vibration, TheSmallMotorRunsAfterItsDelay) {
  // With all three big-motor times 0 the big slot refuses the action, and startAction succeeds
  // through the small motor alone.
  VibraActionData a = action(1, 0, 0, 0, 200, 0.1f, 0.5f);
  load(&a);
  ASSERT_TRUE(manager.startAction(1));
  std::vector<bool> small;
  for (int i = 0; i < 45; ++i) {
    frame();
    EXPECT_EQ(device.commands.back().first, 0) << i;
    small.push_back(device.commands.back().second);
  }
  // The delay of 0.1 s takes 6 frames and the motor counts as running on the frame that ends it,
  // index 5. The 30 frames of running time then end at index 35, which already reports it off.
  EXPECT_FALSE(small[3]);
  EXPECT_TRUE(small[7]);
  EXPECT_TRUE(small[34]);
  EXPECT_FALSE(small[40]);
}

TEST_F(Vibration, IntensityScalesTheMixInSlotOrder) {
  VibraActionData a = action(0, 0.0f, 1.0f, 0.1f, 100);
  VibraActionData b = action(1, 0.0f, 1.0f, 0.1f, 200);
  load(&a);
  load(&b);
  ASSERT_TRUE(manager.startAction(0));
  ASSERT_TRUE(manager.startAction(1));
  // Set after both starts, because startAction puts the intensity back to 1.
  manager.setIntensity(0.5f);
  frame();  // the rise of no length ends
  frame();
  // 100 x 0.5 after the first slot, then max(50, 200) x 0.5.
  EXPECT_EQ(device.commands.back().first, 100);
}

TEST_F(Vibration, LevelsAboveAByteAreClamped) {
  VibraActionData a = action(0, 0.0f, 1.0f, 0.1f, 300);
  VibraActionData b = action(1, 0.0f, 1.0f, 0.1f, 200);
  load(&a);
  load(&b);
  ASSERT_TRUE(manager.startAction(0));
  frame();
  frame();
  // A power of 300 is limited to 255; wrapped into a byte it would be 44.
  EXPECT_EQ(device.commands.back().first, 255);
  ASSERT_TRUE(manager.startAction(1));
  manager.setIntensity(2.0f);
  frame();
  frame();
  // Doubling 255 gives 510, which is clamped again after each slot.
  EXPECT_EQ(device.commands.back().first, 255);
}

TEST_F(Vibration, AddOnceWaitsForItsEndAndEightSlotsFill) {
  VibraActionData once = action(2, 0.0f, 0.5f, 0.0f, 100);
  once.AddOnce = 1;
  VibraActionData many = action(3, 0.0f, 0.5f, 0.0f, 100, 0.0f, 0.5f);
  load(&once);
  load(&many);
  EXPECT_TRUE(manager.startAction(2));
  // Refused even before a frame has run, because startAction sets PatternActive itself.
  EXPECT_FALSE(manager.startAction(2));
  frame();
  EXPECT_EQ(game()->getAction(2), nullptr);
  // The first action holds one big slot and no small one, so seven more fill the big slots and
  // leave one small slot free.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(manager.startAction(3)) << i;
  // Big slots full; the small motor still has one.
  EXPECT_TRUE(manager.startAction(3));
  EXPECT_FALSE(manager.startAction(3));
  // One frame for the empty rise, 30 for the hold and one for the empty fall, so 40 frames free
  // the slots and let the timer clear the flag.
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_TRUE(manager.startAction(2));
}

TEST_F(Vibration, ImportKeepsActionsByNumber) {
  VibraActionData first = action(4, 0.1f, 0.1f, 0.1f, 10);
  VibraActionData second = action(4, 0.1f, 0.1f, 0.1f, 20);
  VibraActionData outside[] = {action(8, 0.1f, 0.1f, 0.1f, 10), action(-1, 0.1f, 0.1f, 0.1f, 10)};
  for (VibraActionData& a : outside) EXPECT_FALSE(game()->OnDataImport(&a, nullptr)) << a.Action;
  load(&first);
  load(&second);
  // Compares addresses: the system keeps the caller's record, not a copy.
  EXPECT_EQ(game()->getAction(4), &second);
  EXPECT_EQ(game()->getAction(8), nullptr);
  EXPECT_FALSE(manager.startAction(5));
  game()->OnRelease(&second);
  EXPECT_EQ(game()->getAction(4), nullptr);
  load(&first);
  game()->OnLevelUnload();
  EXPECT_EQ(game()->getAction(4), nullptr);
}

// The framework only as far as its idle counter.
struct TestApplication : gprj::APPLICATION_BASE {
  bool Init(const char*) override { return true; }
  void Shutdown() override {}
  void ShowStartupError(const char*) override {}
};

using VibraJoystick = inp::testing::SdlInput;

// Null when the list holds no joystick.
inp::DeviceJoystick* firstJoystick(inp::DeviceList* list) {
  for (std::int32_t i = 0; i < list->getCount(); ++i)
    if (list->getDevice(i)->getType() == inp::kJoystick) return static_cast<inp::DeviceJoystick*>(list->getDevice(i));
  return nullptr;
}

TEST_F(VibraJoystick, ActionsMoveAVirtualControllersMotors) {
  inp::testing::RumbleLog rumble;
  attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 11, 1, nullptr, &rumble);
  inp::DeviceList* list = start();
  ASSERT_TRUE(ornp::createTimerCollection());
  ASSERT_TRUE(vdm::GameVibraSystem::create());
  VibraActionData a = action(3, 0.0f, 0.1f, 0.0f, 200, 0.0f, 0.1f);
  VibraActionData confirm = action(6, 0.0f, 0.1f, 0.0f, 100);
  ASSERT_TRUE(vdm::GameVibraSystem::get()->OnDataImport(&a, nullptr));
  ASSERT_TRUE(vdm::GameVibraSystem::get()->OnDataImport(&confirm, nullptr));
  {
    // The inner block ends the system before the timer collection it was built on is destroyed,
    // and lets the test see the stop its destructor sends.
    vdm::JoystickVibraSystem system;
    ASSERT_EQ(system.joystickCount(), 1);
    ASSERT_EQ(system.target(), firstJoystick(list));
    inp::testing::TestDevice stranger;
    system.setActiveDevice(&stranger);
    EXPECT_EQ(system.target(), firstJoystick(list));

    system.playAction(3);
    // Number 9 is out of range and must not disturb action 3, which was just started.
    system.playAction(9);
    system.update(kFrame);
    system.update(kFrame);
    ASSERT_FALSE(rumble.commands.empty());
    // Multiplying by 257 spreads a byte over 16 bits: 255 becomes 65535, and 200 becomes 51400.
    EXPECT_EQ(rumble.commands.back(), (std::pair<Uint16, Uint16>{200 * 257, 0xFFFF}));
    for (int i = 0; i < 10; ++i) system.update(kFrame);
    EXPECT_EQ(rumble.commands.back(), (std::pair<Uint16, Uint16>{0, 0}));

    system.setEnabled(false);
    system.playAction(3);
    system.update(kFrame);
    EXPECT_EQ(rumble.commands.back(), (std::pair<Uint16, Uint16>{0, 0}));
    // Action 6 is the confirmation and plays although vibration is off. It has no small-motor
    // time, so the second value stays 0.
    system.playAction(6);
    system.update(kFrame);
    system.update(kFrame);
    EXPECT_EQ(rumble.commands.back(), (std::pair<Uint16, Uint16>{100 * 257, 0}));
  }
  // Going away stops the motors.
  EXPECT_EQ(rumble.commands.back(), (std::pair<Uint16, Uint16>{0, 0}));
  vdm::GameVibraSystem::destroy();
  ornp::destroyTimerCollection();
}

TEST_F(VibraJoystick, LoadingStopsTheDeviceOnceAndOnceMoreAtItsEnd) {
  start();
  auto* device = new MotorLog;
  // The system collects joysticks from the list; a hand-made one stands in.
  inp::InputSystem::getDeviceManager()->addDevice(device);
  TestApplication app;
  {
    vdm::JoystickVibraSystem system;
    system.setActiveDevice(device);
    // Read after setActiveDevice, which may itself have sent a stop to this device.
    int stops = device->stops;
    system.update(kFrame);
    EXPECT_EQ(device->stops, stops);
    app.SetIdle();
    system.update(kFrame);
    system.update(kFrame);
    EXPECT_TRUE(system.isPaused());
    // Two updates in the paused state add one stop only, because the stop goes out when the state
    // changes.
    EXPECT_EQ(device->stops, stops + 1);
    app.ClearIdle();
    system.update(kFrame);
    system.update(kFrame);
    EXPECT_EQ(device->stops, stops + 2);
  }
}

}  // namespace
