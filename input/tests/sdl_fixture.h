#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "app/vels/options.h"
#include "input/inp/device_list.h"
#include "input/inp/input_system.h"
#include "platform/window/window.h"

namespace inp::testing {

// The motor commands a virtual joystick received, low and high.
struct RumbleLog {
  std::vector<std::pair<Uint16, Uint16>> commands;
  static int record(void* user, Uint16 low, Uint16 high) {
    static_cast<RumbleLog*>(user)->commands.emplace_back(low, high);
    return 0;
  }
};

// SDL headless with the options registry; the input system is made by the test.
class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::initVideo()) << platform::window::errorText();
    // Held here so that virtual joysticks outlive the input system's own start and stop.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    ASSERT_TRUE(vels::createRegistry());
  }

  void TearDown() override {
    InputSystem::destroy();
    for (SDL_Joystick* j : opened_) SDL_JoystickClose(j);
    // Later joysticks first: detaching one renumbers those after it.
    for (auto it = virtuals_.rbegin(); it != virtuals_.rend(); ++it) SDL_JoystickDetachVirtual(*it);
    vels::destroyRegistry();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::window::shutdownVideo();
  }

  DeviceList* start() {
    EXPECT_TRUE(InputSystem::create());
    EXPECT_TRUE(InputSystem::createDevices());
    EXPECT_TRUE(InputSystem::startDevices());
    return InputSystem::getDeviceManager();
  }

  // Attaches a virtual joystick and opens it for the test to move; answers its device index.
  // With a log, its motor commands are recorded there; without, it has no rumble.
  SDL_Joystick* attach(SDL_JoystickType type, int axes, int buttons, int hats, int* indexOut = nullptr,
                       RumbleLog* rumble = nullptr) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = "Test stick";
    if (rumble) {
      desc.userdata = rumble;
      desc.Rumble = RumbleLog::record;
    }
    // Ids as a real controller has; each stick its own.
    desc.vendor_id = 0x7E57;
    desc.product_id = static_cast<Uint16>(virtuals_.size() + 1);
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    virtuals_.push_back(index);
    SDL_Joystick* j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    opened_.push_back(j);
    if (indexOut) *indexOut = index;
    return j;
  }

  static void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  std::vector<int> virtuals_;
  std::vector<SDL_Joystick*> opened_;
};

}  // namespace inp::testing
