#pragma once

// The player's input controller on the contact fixture's player car, fed by
// SDL headless: keys pushed as SDL events, a virtual game controller with a
// mapping or a virtual wheel moved by the test.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "input/inp/device_keyboard.h"
#include "input/inp/device_list.h"
#include "input/inp/event.h"
#include "input/inp/input_system.h"
#include "platform/input/key_codes.h"
#include "platform/window/window.h"
#include "vehicle/controller/vehicle_input_controller.h"
#include "vehicle/tests/vehicle_contact_fixture.h"

namespace vehicletest {

// The key identifiers' device kinds and channels, as the layouts name them.
constexpr int kKeyIds = 44;
constexpr int kIdChannels[kKeyIds] = {9,  5,  7,  11, 6,  8,  12, 25, 26, 23, 24, 29, 30, 43, 44,
                                      49, 50, 47, 48, 1,  3,  4,  2,  86, 87, 84, 85, 35, 70, 58,
                                      73, 33, 47, 48, 46, 30, 59, 32, 72, 73, 70, 71, 74, 75};
inline bool isKeyboardId(int id) { return id >= 23 && id <= 37; }
inline bool isWheelId(int id) { return id >= 38; }

// A camera that notes what input it was told of.
struct InputCamera final : game::VehicleCamera {
  using VehicleCamera::VehicleCamera;
  void reset() override {}
  void update(float) override {}
  void startTransition(const game::VehicleCameraPose&, float, const float[2], float) override {}
  void detach(bool, bool, float) override {}
  void startCamera() override {}
  void winnerCamera() override {}
  void startShake(int, float) override {}
  void stopShake(int) override {}
  void apply(gfx::Camera&) override {}
  bool isSettled() const override { return true; }
  bool setParameter(int, const char*, int, const char*) override { return false; }
  void setInput(inp::Device* device, int layout) override { told.emplace_back(device, layout); }
  std::vector<std::pair<inp::Device*, int>> told;
};

// SDL headless with the input system over it: keys pushed as SDL events, a
// virtual game controller with a mapping or a virtual wheel.
class InputRig {
 public:
  enum Stick { kNoStick, kPad, kWheel };

  // Before the options registry exists.
  void begin() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::initVideo()) << platform::window::errorText();
    // Held here so that the virtual joysticks outlive the input system's own start and stop.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  // Over the options registry: the stick attached, then the devices started.
  void start(Stick stick) {
    if (stick == kPad) attachPad();
    if (stick == kWheel) attachWheel();
    ASSERT_TRUE(inp::InputSystem::create());
    ASSERT_TRUE(inp::InputSystem::createDevices());
    ASSERT_TRUE(inp::InputSystem::startDevices());
  }
  void end() {
    inp::InputSystem::destroy();
    if (opened_) SDL_JoystickClose(opened_);
    if (virtual_ >= 0) SDL_JoystickDetachVirtual(virtual_);
    opened_ = nullptr;
    virtual_ = -1;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::window::shutdownVideo();
  }

  // The wheel's X, Y and Rz axes.
  void wheel(Sint16 x, Sint16 y, Sint16 rz) {
    SDL_JoystickSetVirtualAxis(opened_, 0, x);
    SDL_JoystickSetVirtualAxis(opened_, 1, y);
    SDL_JoystickSetVirtualAxis(opened_, 5, rz);
  }

  static void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // The SDL key of a keyboard channel.
  static SDL_Scancode keyOfChannel(int channel) {
    for (int code = 1; code < platform::input::kKeyCodeCount; ++code)
      if (inp::keyboardChannelOfKey(static_cast<std::uint8_t>(code)) == channel)
        return static_cast<SDL_Scancode>(platform::input::scancodeFromKeyCode(static_cast<std::uint8_t>(code)));
    return SDL_SCANCODE_UNKNOWN;
  }

  // Presses or releases what feeds a keyboard identifier or one of the game controller's.
  void press(int id, bool down) {
    int channel = kIdChannels[id];
    if (isKeyboardId(id)) {
      SDL_Scancode key = keyOfChannel(channel);
      ASSERT_NE(key, SDL_SCANCODE_UNKNOWN) << channel;
      pushKey(key, down);
      return;
    }
    ASSERT_FALSE(isWheelId(id)) << "a wheel's channel";
    ASSERT_NE(opened_, nullptr);
    Sint16 full = down ? 32767 : 0, low = down ? -32768 : 0, trigger = down ? 32767 : -32768;
    switch (channel) {
      case 1: SDL_JoystickSetVirtualButton(opened_, 3, down); break;   // y
      case 2: SDL_JoystickSetVirtualButton(opened_, 1, down); break;   // b
      case 3: SDL_JoystickSetVirtualButton(opened_, 0, down); break;   // a
      case 4: SDL_JoystickSetVirtualButton(opened_, 2, down); break;   // x
      case 5: SDL_JoystickSetVirtualButton(opened_, 9, down); break;   // left shoulder
      case 6: SDL_JoystickSetVirtualButton(opened_, 10, down); break;  // right shoulder
      case 7: SDL_JoystickSetVirtualAxis(opened_, 4, trigger); break;  // left trigger
      case 8: SDL_JoystickSetVirtualAxis(opened_, 5, trigger); break;  // right trigger
      case 9: SDL_JoystickSetVirtualButton(opened_, 4, down); break;   // back
      case 11: SDL_JoystickSetVirtualButton(opened_, 7, down); break;  // left stick
      case 12: SDL_JoystickSetVirtualButton(opened_, 8, down); break;  // right stick
      case 23: SDL_JoystickSetVirtualAxis(opened_, 0, low); break;     // left stick left
      case 24: SDL_JoystickSetVirtualAxis(opened_, 0, full); break;
      case 25: SDL_JoystickSetVirtualAxis(opened_, 1, low); break;     // left stick up
      case 26: SDL_JoystickSetVirtualAxis(opened_, 1, full); break;
      case 29: SDL_JoystickSetVirtualAxis(opened_, 3, low); break;     // right stick up
      case 30: SDL_JoystickSetVirtualAxis(opened_, 3, full); break;
      case 43: SDL_JoystickSetVirtualAxis(opened_, 2, low); break;     // right stick left
      case 44: SDL_JoystickSetVirtualAxis(opened_, 2, full); break;
      case 47: SDL_JoystickSetVirtualHat(opened_, 0, down ? SDL_HAT_LEFT : SDL_HAT_CENTERED); break;
      case 48: SDL_JoystickSetVirtualHat(opened_, 0, down ? SDL_HAT_RIGHT : SDL_HAT_CENTERED); break;
      case 49: SDL_JoystickSetVirtualHat(opened_, 0, down ? SDL_HAT_UP : SDL_HAT_CENTERED); break;
      case 50: SDL_JoystickSetVirtualHat(opened_, 0, down ? SDL_HAT_DOWN : SDL_HAT_CENTERED); break;
      default: FAIL() << "no control feeds channel " << channel;
    }
  }

  // The devices' next frame.
  static void poll() { inp::InputSystem::getDeviceManager()->update(); }
  // The index of the stick in the device list, -1 without.
  static int stickIndex() {
    inp::DeviceList* list = inp::InputSystem::getDeviceManager();
    for (int i = 0; list && i < list->getCount(); ++i)
      if (list->getDevice(i)->getType() == inp::kJoystick) return i;
    return -1;
  }

 private:
  void attach(SDL_JoystickType type, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = "Test stick";
    desc.vendor_id = 0x7E57;
    desc.product_id = static_cast<Uint16>(type + 1);
    virtual_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(virtual_, 0) << SDL_GetError();
    opened_ = SDL_JoystickOpen(virtual_);
    ASSERT_NE(opened_, nullptr) << SDL_GetError();
  }
  void attachPad() {
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 11, 1);
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(virtual_), guid, sizeof guid);
    std::string mapping = std::string(guid) +
                          ",Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                          "leftshoulder:b9,rightshoulder:b10,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,"
                          "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
    ASSERT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(virtual_));
    // The triggers rest at the bottom of their axes.
    SDL_JoystickSetVirtualAxis(opened_, 4, -32768);
    SDL_JoystickSetVirtualAxis(opened_, 5, -32768);
  }
  // A wheel at rest: centred, pedals up.
  void attachWheel() {
    attach(SDL_JOYSTICK_TYPE_WHEEL, 6, 24, 0);
    wheel(0, 32767, 32767);
  }

  int virtual_ = -1;
  SDL_Joystick* opened_ = nullptr;
};

// The input controller on the contact fixture's player car, with a camera
// that notes what it is told; the other car keeps its noting driver.
class InputControllerTest : public ContactSceneTest {
 protected:
  void SetUp() override {
    rig.begin();
    if (HasFatalFailure()) return;
    ContactSceneTest::SetUp();
    if (HasFatalFailure()) return;
    rig.start(stick);
    if (HasFatalFailure()) return;
    data = {};
    data.type = 0;
    data.forwXSpeed = 3.0f;
    data.backXSpeed = 5.0f;
    data.airControlAccelTime = 0.3f;
    input = new game::VehicleInputController(data, player);
    player->setController(input);
    playerDriver = nullptr;
    lens = new InputCamera(player);
    player->setCamera(lens);
    camera = nullptr;
    frames(150);
  }

  // The cars and their controllers go before the devices they read.
  void TearDown() override {
    ContactSceneTest::TearDown();
    rig.end();
  }

  // The devices read, then the controller's input step alone, n times.
  void read(int n = 1) {
    for (int i = 0; i < n; ++i) {
      InputRig::poll();
      input->updateInput(kDt);
    }
  }
  // The devices read, the controllers' frame, then one fixed step and the
  // cars' frame as the level runs them, n times.
  void drive(int n) {
    for (int i = 0; i < n; ++i) {
      InputRig::poll();
      for (game::Vehicle* car : {player, rival}) car->getController()->update(kDt);
      frames(1);
    }
  }
  bool on(int slot) const { return input->slot(slot) && input->slot(slot)->isActive(); }
  pp::VehicleDriverInputStatus& status() { return player->kit().driverStatus; }

  InputRig::Stick stick = InputRig::kPad;
  InputRig rig;
  game::VehicleInputControllerData data{};
  game::VehicleInputController* input = nullptr;
  InputCamera* lens = nullptr;
};

}  // namespace vehicletest
