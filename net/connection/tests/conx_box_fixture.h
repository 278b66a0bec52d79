/*
 * Gives the box tests their surroundings: SetUp builds the registry, the collections, the
 * debug-draw manager and the input system, and TearDown takes them down in reverse. A test shows
 * the box through ui, sets channels on the two devices and calls tick to pass one frame.
 */
#pragma once

#include <gtest/gtest.h>

#include "app/ornp/hdl_cmd_manager.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/ornp/hdl_timer.h"
#include "app/vels/options.h"
#include "gfx/ornd/manager.h"
#include "input/inp/device_list.h"
#include "input/inp/input_system.h"
#include "input/tests/test_device.h"
#include "net/connection/graphical_ui.h"

namespace net::conx::testing {

// The debug-draw manager, the timer collection and an input system with a
// keyboard and a joystick whose channels the test sets.
class ConxBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(ornp::createEndFrameCollection());
    ASSERT_TRUE(ornd::Manager::create(ornd::Manager::kGamePoolSize));
    ASSERT_TRUE(inp::InputSystem::create());
    ASSERT_TRUE(inp::InputSystem::createDevices());
    keyboard = new inp::testing::TestDevice(inp::kKeyboard);
    joystick = new inp::testing::TestDevice(inp::kJoystick);
    ASSERT_TRUE(inp::InputSystem::getDeviceManager()->addDevice(keyboard));
    ASSERT_TRUE(inp::InputSystem::getDeviceManager()->addDevice(joystick));
    // Static, so the count would otherwise carry over from the test before.
    cancels = 0;
  }
  void TearDown() override {
    // Goes first, while the timers and the draw manager the box was shown with still exist; with
    // no box it does nothing.
    ui().hide();
    inp::InputSystem::destroy();
    ornd::Manager::destroy();
    ornp::destroyEndFrameCollection();
    ornp::destroyTimerCollection();
    ornp::destroyCmdManagerCollection();
    vels::destroyRegistry();
  }

  static GraphicalUI& ui() { return *getGraphicalUI(); }
  static void tick() { ornp::getTimerCollection()->Update(1.0f / 60.0f); }
  static std::uint32_t onScreen() { return ornd::Manager::get()->getDefaultSet()->size(); }
  // Static, so that it can be passed to show as a plain function.
  static void countCancel() { ++cancels; }

  inp::testing::TestDevice* keyboard = nullptr;
  inp::testing::TestDevice* joystick = nullptr;
  static inline int cancels = 0;
};

}  // namespace net::conx::testing
