/*
 * Runs the input devices end to end: key and mouse events pushed into SDL, and virtual joysticks,
 * go through the started device list and come out as channel values, transitions and names. A test
 * attaches its joysticks and sets its options first, then calls start(), since devices are created
 * from what exists at that point. After that, a change of input needs list->update() before a
 * reading shows it.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "input/inp/device_joystick.h"
#include "input/inp/device_keyboard.h"
#include "input/inp/device_mouse.h"
#include "input/tests/sdl_fixture.h"

namespace inp {
namespace {

using Devices = testing::SdlInput;

constexpr std::int32_t kChannelA = 46;
constexpr std::int32_t kChannelShift = 58;
constexpr std::int32_t kChannelRightShift = 69;

// The tests below rely on the keyboard at index 0 and the mouse at 1, and look for joysticks from
// index 2 on. An index of -1 or one past the end gives null.
TEST_F(Devices, TheListHoldsTheKeyboardThenTheMouse) {
  DeviceList* list = start();
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->getCount(), 2);
  EXPECT_EQ(list->getDevice(0)->getType(), kKeyboard);
  EXPECT_EQ(list->getDevice(1)->getType(), kMouse);
  EXPECT_EQ(list->getDevice(-1), nullptr);
  EXPECT_EQ(list->getDevice(list->getCount()), nullptr);
  EXPECT_EQ(list->findByName("KEYBOARD"), list->getDevice(0));
  EXPECT_EQ(list->findByName(nullptr), nullptr);
  EXPECT_EQ(list->findByName("nothing"), nullptr);
  EXPECT_TRUE(list->isActive());
  EXPECT_TRUE(list->getDevice(0)->isSync());  // "Inp_Sync" defaults to 1
  EXPECT_FALSE(list->setActive(true));          // already active: nothing happens
}

// Both events arrive before one update. In sync mode the press shows in the first frame and the
// release is held over to the second, so the tap is not lost. Without sync the device reads only
// the state at the update, where the key is up again: 0 and no transition in both frames.
TEST_F(Devices, SyncModeKeepsAKeyPressedAndReleasedBetweenTwoFrames) {
  DeviceList* list = start();
  Device* keyboard = list->getDevice(0);
  struct Case {
    bool sync;
    float first, second;
    std::uint32_t firstTransition, secondTransition;
  };
  const Case cases[] = {{true, 1.0f, 0.0f, kTransitionPressed, kTransitionReleased}, {false, 0.0f, 0.0f, 0, 0}};
  for (const Case& c : cases) {
    keyboard->setSync(c.sync);
    pushKey(SDL_SCANCODE_A, true);
    pushKey(SDL_SCANCODE_A, false);
    list->update();
    EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelA), c.first) << c.sync;
    EXPECT_EQ(keyboard->getTransition(kChannelA), c.firstTransition) << c.sync;
    list->update();
    EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelA), c.second) << c.sync;
    EXPECT_EQ(keyboard->getTransition(kChannelA), c.secondTransition) << c.sync;
  }
}

// By default the right Shift reports on the common channel 58 and channel 69 stays at 0. With the
// keys apart it moves to 69, and 58 is named as the left key alone.
TEST_F(Devices, HeldKeysAndTheRightShift) {
  DeviceList* list = start();
  Device* keyboard = list->getDevice(0);
  pushKey(SDL_SCANCODE_RSHIFT, true);
  list->update();
  EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelShift), 1.0f);
  EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelRightShift), 0.0f);
  EXPECT_TRUE(list->isKeyDown(kChannelShift));
  EXPECT_STREQ(keyboard->getChannelName(kChannelShift), "Shift");

  keyboard->setRightShiftSeparate(true);
  // No key event is pushed here: the key still held moves to its other channel by the update
  // alone.
  list->update();
  EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelShift), 0.0f);
  EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelRightShift), 1.0f);
  EXPECT_STREQ(keyboard->getChannelName(kChannelShift), "Left Shift");
  EXPECT_STREQ(keyboard->getChannelName(kChannelRightShift), "Right Shift");
  pushKey(SDL_SCANCODE_RSHIFT, false);
  list->update();
  EXPECT_FALSE(list->isKeyDown(kChannelRightShift));
}

TEST_F(Devices, KeyboardChannelNames) {
  DeviceList* list = start();
  Device* keyboard = list->getDevice(0);
  struct Case {
    std::int32_t channel;
    const char* name;
  };
  const Case cases[] = {{2, "F1"}, {13, "F12"}, {kChannelA, "A"}, {86, "Up"}, {100, "Keypad Enter"},
                        {70, "Ctrl"}, {72, "Alt"}, {0, ""}, {200, ""}};
  for (const Case& c : cases) EXPECT_STREQ(keyboard->getChannelName(c.channel), c.name) << c.channel;
  EXPECT_EQ(keyboard->getTransition(200), 0u);
  EXPECT_FLOAT_EQ(keyboard->getChannel(200), 0.0f);
}

// The free function takes only a key code and knows no device's settings. Both agree for all 256
// codes while the right modifiers share a channel; after setRightAltSeparate the device answers 74
// for code 0xB8 and the free function keeps 72.
TEST_F(Devices, TheKeyCodeChannelsAreTheKeyboardsOwnWhileTheRightModifiersAreNotApart) {
  DeviceList* list = start();
  auto* keyboard = static_cast<DeviceKeyboard*>(list->getDevice(0));
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(keyboardChannelOfKey(static_cast<std::uint8_t>(code)), keyboard->channelOfKey(static_cast<std::uint8_t>(code)))
        << code;
  EXPECT_EQ(keyboardChannelOfKey(0x38), 72);  // Alt
  EXPECT_EQ(keyboardChannelOfKey(0xB8), 72);  // right Alt
  keyboard->setRightAltSeparate(true);
  EXPECT_EQ(keyboard->channelOfKey(0xB8), 74);
  EXPECT_EQ(keyboardChannelOfKey(0xB8), 72);
}

// Suppression outlasts the update and covers the release as well: the key reads 0 while held, and
// letting go gives neither a value nor a released transition. Only the next press counts again.
TEST_F(Devices, ASuppressedKeyReadsZeroUntilItChanges) {
  DeviceList* list = start();
  Device* keyboard = list->getDevice(0);
  pushKey(SDL_SCANCODE_A, true);
  list->update();
  ASSERT_FLOAT_EQ(keyboard->getChannel(kChannelA), 1.0f);
  list->suppressHeld();
  list->update();
  EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelA), 0.0f);
  pushKey(SDL_SCANCODE_A, false);
  list->update();
  EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelA), 0.0f);
  EXPECT_EQ(keyboard->getTransition(kChannelA), 0u);
  pushKey(SDL_SCANCODE_A, true);
  list->update();
  EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelA), 1.0f);
  EXPECT_EQ(keyboard->getTransition(kChannelA), kTransitionPressed);
}

TEST_F(Devices, ChannelScalesApplyAtTheEndOfAFrame) {
  DeviceList* list = start();
  Device* keyboard = list->getDevice(0);
  EXPECT_TRUE(keyboard->setChannelScale(kChannelA, 0.25f));
  EXPECT_FALSE(keyboard->setChannelScale(kKeyboardChannels, 1.0f));
  pushKey(SDL_SCANCODE_A, true);
  list->update();
  EXPECT_FLOAT_EQ(keyboard->getChannel(kChannelA), 0.25f);
}

// Movement, wheel and button events are gathered into one update. At the default sensitivity of 50
// a count is worth 0.05: 10 to the right give 0.5 on channel 5, 4 up give 0.2 on channel 6, and a
// wheel notch of 120 gives 6. Channel 4, the opposite of 5, stays at 0.
TEST_F(Devices, MouseMovementWheelAndButtons) {
  DeviceList* list = start();
  auto* mouse = static_cast<DeviceMouse*>(list->getDevice(1));
  ASSERT_EQ(mouse->getType(), kMouse);
  EXPECT_FLOAT_EQ(mouse->getSensitivity(), 50.0f);
  float before = mouse->position()[0];
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = 10;
  e.motion.yrel = -4;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -1;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  list->update();
  EXPECT_FLOAT_EQ(mouse->getChannel(5), 0.5f);
  EXPECT_FLOAT_EQ(mouse->getChannel(4), 0.0f);
  EXPECT_FLOAT_EQ(mouse->getChannel(6), 0.2f);
  EXPECT_FLOAT_EQ(mouse->getChannel(9), 6.0f);  // 120 a notch
  EXPECT_FLOAT_EQ(mouse->getChannel(1), 1.0f);
  EXPECT_EQ(mouse->getTransition(1), kTransitionPressed);
  EXPECT_EQ(mouse->getTransition(5), kTransitionMouseAnalog);
  // The position moves by a tenth of the channel value: 0.5 gives 0.05.
  EXPECT_NEAR(mouse->position()[0] - before, 0.05f, 1e-6f);
  float dx = 0, x = 0;
  std::uint8_t left = 0;
  EXPECT_TRUE(list->getMouseDelta(&dx, nullptr, nullptr, &left, nullptr));
  EXPECT_FLOAT_EQ(dx, 0.5f);
  EXPECT_EQ(left, 1);
  EXPECT_TRUE(list->centerMousePosition());
  EXPECT_TRUE(list->getMousePosition(&x, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FLOAT_EQ(x, 0.5f);
  // Nothing moved since: the movement channels rest.
  list->update();
  EXPECT_FLOAT_EQ(mouse->getChannel(5), 0.0f);

  // Values outside 0 to 100 are clamped, not refused: 150 becomes 100 and -3 becomes 0.
  mouse->setSensitivity(150.0f);
  EXPECT_FLOAT_EQ(mouse->getSensitivity(), 100.0f);
  mouse->setSensitivity(-3.0f);
  EXPECT_FLOAT_EQ(mouse->getSensitivity(), 0.0f);
}

// The option has to be written before start(), because createDevices reads it when it decides
// whether to make a mouse. Without one the list's mouse calls return false, even with all outputs
// null.
TEST_F(Devices, DisableMouseLeavesTheMouseOut) {
  velsOPTION* option = vels::addIntOption(nullptr, "DisableMouse");
  ASSERT_NE(option, nullptr);
  ASSERT_TRUE(vels::writeIntOption(nullptr, "DisableMouse", 1));
  DeviceList* list = start();
  for (std::int32_t i = 0; i < list->getCount(); ++i) EXPECT_NE(list->getDevice(i)->getType(), kMouse);
  EXPECT_FALSE(list->getMousePosition(nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(list->getMouseDelta(nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(list->centerMousePosition());
}

// Joysticks

DeviceJoystick* joystickAt(DeviceList* list, std::int32_t index) {
  Device* d = list->getDevice(index);
  return d && d->getType() == kJoystick ? static_cast<DeviceJoystick*>(d) : nullptr;
}

// Takes a value on a scale of -10000 to 10000 to SDL's axis range. The division cuts off the
// fraction, so 3000 becomes 9830 and not 9830.1; readings made from it are compared with a
// tolerance.
constexpr Sint16 onSdlScale(int value) { return static_cast<Sint16>(value * 32767 / 10000); }

TEST_F(Devices, ARawJoysticksSticksHatsSlidersAndButtons) {
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 12, 1);
  DeviceList* list = start();
  DeviceJoystick* stick = joystickAt(list, 2);
  ASSERT_NE(stick, nullptr);
  EXPECT_EQ(stick->deviceType(), kDevTypeJoystick);
  EXPECT_EQ(stick->getDeadZone(), kDefaultDeadZone);
  EXPECT_STREQ(stick->getName(), "Test stick");
  SDL_JoystickSetVirtualAxis(j, 0, onSdlScale(3000));
  SDL_JoystickSetVirtualAxis(j, 1, onSdlScale(4000));
  SDL_JoystickSetVirtualAxis(j, 2, onSdlScale(-1000));  // Z inside the dead zone
  SDL_JoystickSetVirtualAxis(j, 3, onSdlScale(-5000));  // Rx keeps its linear value
  SDL_JoystickSetVirtualAxis(j, 6, 32767);
  SDL_JoystickSetVirtualAxis(j, 7, -32768);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
  SDL_JoystickSetVirtualButton(j, 0, 1);
  SDL_JoystickSetVirtualButton(j, 11, 1);
  list->update();
  struct Case {
    std::int32_t channel;
    float value;
  };
  const Case cases[] = {
      {23, 0.0f}, {24, 0.225f}, {25, 0.0f}, {26, 0.3f}, {29, 0.0f}, {30, 0.0f}, {39, 0.5f}, {40, 0.0f},
      {41, 1.0f}, {44, 1.0f},   {43, 0.0f}, {42, 0.0f}, {45, 1.0f}, {46, 0.0f}, {47, 0.0f}, {48, 1.0f},
      {49, 1.0f}, {50, 0.0f},   {1, 1.0f},  {2, 0.0f},  {12, 1.0f}, {71, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(stick->getChannel(c.channel), c.value, 1e-4f) << c.channel;
  EXPECT_EQ(stick->getTransition(24), kTransitionAnalog);
  EXPECT_EQ(stick->getTransition(1), 0u);  // channel 1 is below the transition range
  EXPECT_EQ(stick->getTransition(12), kTransitionPressed);
  EXPECT_STREQ(stick->getChannelName(1), "JOY A");
  EXPECT_STREQ(stick->getChannelName(24), "JOY (Back)");
  EXPECT_STREQ(stick->getChannelName(50), "JOY (Down)");
  EXPECT_STREQ(stick->getChannelName(65), "JOY");

  // A suppressed stick stays at 0 until it moves by more than 0.2.
  list->suppressHeld();
  list->update();
  EXPECT_FLOAT_EQ(stick->getChannel(26), 0.0f);
  EXPECT_EQ(stick->getTransition(26), kTransitionAnalog);
  SDL_JoystickSetVirtualAxis(j, 1, onSdlScale(10000));
  list->update();  // released, but still 0 in the frame it is let go
  EXPECT_FLOAT_EQ(stick->getChannel(26), 0.0f);
  // The stick went from 0.3 to above 0.9, well over the 0.2 needed, yet the value shows only from
  // this update on.
  list->update();
  EXPECT_GT(stick->getChannel(26), 0.9f);
}

// A pedal axis at its centre reads as half down, which would press the pedals of a wheel nobody
// has touched. While the wheel counts as idle, channel 71 is 1 and the pedals on 72 and 73 read 0;
// moving the axes ends that.
TEST_F(Devices, AnIdleWheelReadsReleasedPedals) {
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_WHEEL, 6, 24, 0);
  DeviceList* list = start();
  DeviceJoystick* wheel = joystickAt(list, 2);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->deviceType(), kDevTypeDriving);
  list->update();
  EXPECT_TRUE(wheel->isIdle());
  EXPECT_FLOAT_EQ(wheel->getChannel(71), 1.0f);
  EXPECT_FLOAT_EQ(wheel->getChannel(72), 0.0f);
  EXPECT_FLOAT_EQ(wheel->getChannel(73), 0.0f);
  EXPECT_FLOAT_EQ(wheel->getChannel(70), 0.0f);

  // Steering left, the brake pedal (Rz) half down; the face buttons come reversed.
  SDL_JoystickSetVirtualAxis(j, 0, onSdlScale(-5000));
  SDL_JoystickSetVirtualAxis(j, 1, onSdlScale(10000));
  SDL_JoystickSetVirtualAxis(j, 5, 0);
  // Button 0 reads on channel 4 and not on 1, and button 22 on channel 9, so a wheel's buttons
  // have an order of their own.
  SDL_JoystickSetVirtualButton(j, 0, 1);
  SDL_JoystickSetVirtualButton(j, 22, 1);
  list->update();
  EXPECT_FALSE(wheel->isIdle());
  // Steering is linear, without the stick's dead zone: half way left is 0.5, on channel 23 and
  // again on 74.
  EXPECT_NEAR(wheel->getChannel(23), 0.5f, 1e-4f);
  EXPECT_NEAR(wheel->getChannel(74), 0.5f, 1e-4f);
  EXPECT_NEAR(wheel->getChannel(72), 0.5f, 1e-4f);
  EXPECT_NEAR(wheel->getChannel(73), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(wheel->getChannel(71), 0.0f);
  EXPECT_FLOAT_EQ(wheel->getChannel(4), 1.0f);
  EXPECT_FLOAT_EQ(wheel->getChannel(9), 1.0f);
  EXPECT_FLOAT_EQ(wheel->getChannel(1), 0.0f);
}

// Needs a mapping under the virtual device's own GUID, added before start(), so that SDL knows the
// device as a game controller when the list opens it. The channels then leave SDL's button order:
// y is 1, a is 3, the left shoulder 5, start 10, guide 13, and the triggers become 7 and 8.
TEST_F(Devices, AGameControllerMapsAsTheGamesBindingsExpect) {
  int index = -1;
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 11, 1, &index);
  char guid[64];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  std::string mapping = std::string(guid) +
                        ",Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                        "leftshoulder:b9,rightshoulder:b10,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,"
                        "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
  ASSERT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(index));
  DeviceList* list = start();
  DeviceJoystick* pad = joystickAt(list, 2);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->deviceType(), kDevTypeGamepad);
  SDL_JoystickSetVirtualButton(j, 3, 1);   // y
  SDL_JoystickSetVirtualButton(j, 0, 1);   // a
  SDL_JoystickSetVirtualButton(j, 9, 1);   // left shoulder
  SDL_JoystickSetVirtualButton(j, 6, 1);   // start
  SDL_JoystickSetVirtualButton(j, 5, 1);   // guide
  SDL_JoystickSetVirtualAxis(j, 0, onSdlScale(3000));
  SDL_JoystickSetVirtualAxis(j, 1, onSdlScale(4000));
  SDL_JoystickSetVirtualAxis(j, 2, onSdlScale(-6000));  // right stick left: the lower half of slider 0
  SDL_JoystickSetVirtualAxis(j, 3, onSdlScale(-10000));  // right stick up: Z negative
  SDL_JoystickSetVirtualAxis(j, 4, 32767);               // left trigger fully in
  SDL_JoystickSetVirtualAxis(j, 5, -32768);              // right trigger out
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_DOWN);
  list->update();
  struct Case {
    std::int32_t channel;
    float value;
  };
  // Right stick left by 0.6 gives (1 - 0.6) / 2 = 0.2 on the whole slider, channel 41, and 0.6 on
  // its lower half, channel 43. The left stick gives the same 0.225 and 0.3 as on a raw joystick.
  const Case cases[] = {
      {1, 1.0f},  {2, 0.0f},    {3, 1.0f},   {4, 0.0f},    {5, 1.0f},  {6, 0.0f},  {7, 1.0f},  {8, 0.0f},
      {9, 0.0f},  {10, 1.0f},   {13, 1.0f},  {24, 0.225f}, {26, 0.3f}, {29, 1.0f}, {30, 0.0f}, {41, 0.2f},
      {43, 0.6f}, {44, 0.0f}, {45, 0.0f},   {50, 1.0f},  {49, 0.0f},   {37, 0.0f}, {39, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(pad->getChannel(c.channel), c.value, 1e-3f) << c.channel;
  struct Name {
    std::int32_t channel;
    const char* name;
  };
  // Names take SDL's own word for the control and add the direction for half axes and the hat. A
  // channel without a mapped control, such as 31, has no such word.
  const Name names[] = {{1, "JOY y"},       {3, "JOY a"},           {7, "JOY lefttrigger"}, {13, "JOY guide"},
                        {14, "JOY N"},      {24, "JOY leftx (Back)"}, {29, "JOY righty (Forw)"},
                        {41, "JOY rightx"}, {50, "JOY dpdown (Down)"}, {31, "JOY (Forw)"}};
  for (const Name& n : names) EXPECT_STREQ(pad->getChannelName(n.channel), n.name) << n.channel;
}

// The test's own handle is closed before the detach, and both fixture lists are emptied so that
// they hold nothing that is gone. The device stays in the list and its button drops to 0 at the
// next update.
TEST_F(Devices, AJoystickThatGoesAwayReadsZero) {
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
  DeviceList* list = start();
  DeviceJoystick* stick = joystickAt(list, 2);
  ASSERT_NE(stick, nullptr);
  SDL_JoystickSetVirtualButton(j, 1, 1);
  list->update();
  EXPECT_FLOAT_EQ(stick->getChannel(2), 1.0f);
  // Without sliders there are no slider halves either.
  EXPECT_FLOAT_EQ(stick->getChannel(43), 0.0f);
  EXPECT_FLOAT_EQ(stick->getChannel(45), 0.0f);
  SDL_JoystickClose(j);
  opened_.clear();
  SDL_JoystickDetachVirtual(virtuals_.back());
  virtuals_.clear();
  list->update();
  EXPECT_FLOAT_EQ(stick->getChannel(2), 0.0f);
}

// The keyboard and the mouse count towards kMaxDevices, so the joysticks share the remaining
// places and the surplus is dropped without failing the start.
TEST_F(Devices, ElevenJoysticksMakeTenDevices) {
  for (int i = 0; i < 11; ++i) attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
  DeviceList* list = start();
  EXPECT_EQ(list->getCount(), kMaxDevices);
  for (std::int32_t i = 2; i < list->getCount(); ++i) EXPECT_NE(joystickAt(list, i), nullptr);
}

// A capture runs over several frames: startCapture names a key to ignore, update gathers, and
// pollCapture answers true once there is a result. Its count is the array's capacity on the way in
// and the number of channels found on the way out, so it is set to 4 again before the next poll.
TEST_F(Devices, EnablingOneDeviceAndCapturingAControl) {
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
  DeviceList* list = start();
  list->setEnabledDevice(2);
  for (std::int32_t i = 0; i < list->getCount(); ++i) EXPECT_EQ(list->getDevice(i)->isEnabled(), i == 2);
  list->setEnabledDevice(-1);
  for (std::int32_t i = 0; i < list->getCount(); ++i) EXPECT_TRUE(list->getDevice(i)->isEnabled());

  Device* found = nullptr;
  std::int32_t count = 4, channels[4] = {};
  // True here does not mean a control was found; the count has to be looked at too.
  EXPECT_TRUE(list->pollCapture(&found, &count, channels));  // no capture running
  EXPECT_EQ(count, 0);

  // The key held at the start is ignored while it stays held.
  Device* keyboard = list->getDevice(0);
  pushKey(SDL_SCANCODE_A, true);
  list->update();
  list->startCapture(keyboard, kChannelA);
  list->update();
  count = 4;
  EXPECT_FALSE(list->pollCapture(&found, &count, channels));
  // Releasing the ignored key alone captures nothing worth keeping.
  pushKey(SDL_SCANCODE_A, false);
  list->update();
  pushKey(SDL_SCANCODE_A, true);
  list->update();
  pushKey(SDL_SCANCODE_A, false);
  list->update();
  count = 4;
  // Pressing the ignored key again and letting it go ends the capture with the keyboard as the
  // device but no channels, so a caller must handle a result with a count of 0.
  EXPECT_TRUE(list->pollCapture(&found, &count, channels));
  EXPECT_EQ(found, keyboard);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(list->isCapturing());

  // A stick pushed past half captures its channel.
  list->startCapture(nullptr, 0);
  SDL_JoystickSetVirtualAxis(j, 0, 32767);
  list->update();
  count = 4;
  EXPECT_TRUE(list->pollCapture(&found, &count, channels));
  EXPECT_EQ(found, list->getDevice(2));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(channels[0], 24);
  list->stopCapture();
}

}  // namespace
}  // namespace inp

namespace inp {
namespace {

// Both a raw joystick and a game controller move their motors; the big level
// spreads over the 16-bit range, the small motor is all or nothing.
TEST_F(Devices, JoysticksWithRumbleTakeTheMotorCommands) {
  // The level is multiplied by 257, so 255 becomes exactly 0xFFFF and 200 becomes 51400. The big
  // motor comes first in a pair.
  for (SDL_JoystickType type : {SDL_JOYSTICK_TYPE_UNKNOWN, SDL_JOYSTICK_TYPE_GAMECONTROLLER}) {
    testing::RumbleLog rumble;
    attach(type, 6, 11, 1, nullptr, &rumble);
    DeviceList* list = start();
    DeviceJoystick* stick = joystickAt(list, 2);
    ASSERT_NE(stick, nullptr) << type;
    EXPECT_TRUE(stick->setVibration(200, true, 0)) << type;
    EXPECT_TRUE(stick->setVibration(255, false, 0)) << type;
    EXPECT_TRUE(stick->setVibration(1, true, 0)) << type;
    EXPECT_TRUE(stick->stopVibration()) << type;
    // SDL passes a repeated command on only to extend it, so each one differs.
    using Command = std::pair<Uint16, Uint16>;
    EXPECT_EQ(rumble.commands,
              (std::vector<Command>{{200 * 257, 0xFFFF}, {0xFFFF, 0}, {257, 0xFFFF}, {0, 0}}))
        << type;
    // Each type needs a fresh list, so the fixture is cycled by hand, and gtest runs the last
    // TearDown. The one here comes while rumble is still in scope, because attach was given its
    // address.
    TearDown();
    SetUp();
  }
}

// No log is passed to attach, so the joystick has no rumble and both calls return false. The
// keyboard and the mouse, at 0 and 1, answer the same.
TEST_F(Devices, DevicesWithoutRumbleRefuseTheMotorCommands) {
  attach(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 11, 1);
  DeviceList* list = start();
  DeviceJoystick* stick = joystickAt(list, 2);
  ASSERT_NE(stick, nullptr);
  EXPECT_FALSE(stick->setVibration(200, true, 0));
  EXPECT_FALSE(stick->stopVibration());
  for (std::int32_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(list->getDevice(i)->setVibration(200, true, 0)) << i;
    EXPECT_FALSE(list->getDevice(i)->stopVibration()) << i;
  }
}

}  // namespace
}  // namespace inp
