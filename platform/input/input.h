#pragma once

#include <cstdint>

#include "platform/input/key_codes.h"
#include "platform/window/messages.h"

// Keyboard, mouse and joysticks over SDL2. Keys and the mouse are collected by
// an event watch, because events pushed by the program (tests, replays) change
// none of SDL's own state tables; the watch may run on the thread that adds
// the event, so it only fills a locked buffer that the main thread takes.
// Everything else runs on the main thread.
namespace platform::input {

// Starts the joystick and controller systems and the event watch; false with
// errorText() when the joystick systems cannot start (keys and mouse still work).
bool init();
void shutdown();
const char* errorText();

// Key presses kept between two reads: a key pressed and released in between still counts.
inline constexpr int kKeyPressCapacity = 30;

struct KeyboardRead {
  std::uint8_t down[kKeyCodeCount];  // 0x80 while the key with that code is held
  std::uint8_t presses[kKeyPressCapacity];
  int pressCount;
};
// The held keys now and the presses since the last read (older ones beyond the capacity are lost).
void readKeyboard(KeyboardRead* out);
// Forgets the presses collected so far.
void discardKeyPresses();

struct MouseRead {
  std::int32_t x, y, wheel;  // movement since the last read; the wheel in 120ths of a notch
  bool left, right, middle;
};
void readMouse(MouseRead* out);
// False when the window system refuses; the caller carries on without it.
bool setRelativeMouse(bool on);
void warpMouseToCentre(window::WindowHandle window);

inline constexpr int kAxisCount = 6;  // X, Y, Z, Rx, Ry, Rz
inline constexpr int kSliderCount = 2;
inline constexpr int kHatCount = 4;
inline constexpr int kButtonCount = 32;
inline constexpr std::uint32_t kHatCentred = 0xFFFF;

// A controller's state in the game's terms: axes on -10000..10000, sliders on
// 0..10000, hats in hundredths of a degree clockwise from up, buttons 0..1
// (a game controller's triggers are analog).
struct JoystickState {
  std::int32_t axes[kAxisCount];
  std::int32_t sliders[kSliderCount];
  std::int32_t sliderCount;  // the sliders the device has; the others read 0
  std::uint32_t hats[kHatCount];
  float buttons[kButtonCount];
};

enum class JoystickKind { kPlain, kController, kWheel };

class Joystick;

int joystickCount();
// Null when SDL cannot open the joystick at that index.
Joystick* openJoystick(int index);
void closeJoystick(Joystick* joystick);
JoystickKind joystickKind(const Joystick* joystick);
const char* joystickName(const Joystick* joystick);
// Updates SDL's joystick state and reads it; false once the joystick has gone.
bool readJoystick(Joystick* joystick, JoystickState* out);
// SDL's names of the controller's elements behind a state entry, null where it has none.
const char* joystickButtonName(const Joystick* joystick, int button);
const char* joystickAxisName(const Joystick* joystick, int axis);
const char* joystickSliderName(const Joystick* joystick, int slider);
const char* joystickHatName(const Joystick* joystick, int hat, int direction);  // 0 left, 1 right, 2 up, 3 down
// Runs the low- and high-frequency motors for that long (0 stops them); false
// when the device has no rumble or SDL refused.
bool rumbleJoystick(Joystick* joystick, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds);

}  // namespace platform::input
