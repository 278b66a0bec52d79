/*
 * Gathers keyboard and mouse input from SDL events and reads joysticks by polling. An event watch
 * adds key and mouse changes to one locked buffer; each read copies that buffer and clears the
 * parts that count since the last read, while held keys and buttons stay. Joysticks bypass the
 * buffer: they are opened as a plain joystick, a wheel or a game controller, and all are converted
 * to the same state layout and ranges. init must succeed before joysticks can be counted or
 * opened, and shutdown undoes both halves.
 */
#include "platform/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace platform::input {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
constexpr int kWheelNotch = 120;

// Two flags, because the halves start separately: when the joystick systems fail, a later init can
// retry them without adding the watch a second time.
bool gStarted = false;
bool gJoysticks = false;

// What the event watch collects between two reads.
struct Collected {
  std::mutex lock;
  KeyboardRead keys{};
  MouseRead mouse{};
};
Collected gCollected;

// Runs with the buffer's lock held by watch, so it must not take it again.
void addKey(const SDL_KeyboardEvent& e, bool down) {
  std::uint8_t code = keyCodeFromScancode(e.keysym.scancode);
  // Code 0 means the key has no code here.
  if (!code) return;
  KeyboardRead& k = gCollected.keys;
  k.down[code] = down ? 0x80 : 0;
  // Auto-repeat keeps the key marked as held but is not a new press.
  if (!down || e.repeat) return;
  // When the list is full the oldest press is dropped: the other 29 move down one place, the count
  // falls to 29, and the new press lands at index 29.
  if (k.pressCount == kKeyPressCapacity) {
    std::memmove(k.presses, k.presses + 1, kKeyPressCapacity - 1);
    --k.pressCount;
  }
  k.presses[k.pressCount++] = code;
}

void setButton(Uint8 button, bool down) {
  MouseRead& m = gCollected.mouse;
  if (button == SDL_BUTTON_LEFT) m.left = down;
  if (button == SDL_BUTTON_RIGHT) m.right = down;
  if (button == SDL_BUTTON_MIDDLE) m.middle = down;
}

int SDLCALL watch(void*, SDL_Event* e) {
  std::lock_guard<std::mutex> guard(gCollected.lock);
  switch (e->type) {
    case SDL_KEYDOWN: addKey(e->key, true); break;
    case SDL_KEYUP: addKey(e->key, false); break;
    case SDL_MOUSEMOTION:
      // Relative motion is summed, since several events can arrive between two reads.
      gCollected.mouse.x += e->motion.xrel;
      gCollected.mouse.y += e->motion.yrel;
      break;
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports the opposite sign; negating it gives the same direction for every
      // setting, so a flipped -1 adds +120.
      int notches = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
      gCollected.mouse.wheel += notches * kWheelNotch;
      break;
    }
    case SDL_MOUSEBUTTONDOWN: setButton(e->button.button, true); break;
    case SDL_MOUSEBUTTONUP: setButton(e->button.button, false); break;
    default: break;
  }
  // SDL ignores what an event watch returns, so nothing is filtered out here.
  return 1;
}

// Scales to -10000..10000 with rounding. The negative side reaches one step further, but -32768
// gives -10000.3, which still rounds to -10000.
std::int32_t axisValue(Sint16 v) {
  long scaled = std::lround(v * 10000.0 / 32767.0);
  return static_cast<std::int32_t>(std::clamp(scaled, -10000L, 10000L));
}

// Shifts the signed range to 0..65535 before scaling, so -32768 gives 0, a centred 0 gives 5000
// and 32767 gives 10000.
std::int32_t sliderValue(Sint16 v) { return static_cast<std::int32_t>((v + 32768L) * 10000L / 65535L); }

std::uint32_t hatAngle(Uint8 bits) {
  switch (bits) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // Covers the centred hat and also impossible pairs such as up with down, which a d-pad built
    // from separate buttons can report.
    default: return kHatCentred;
  }
}

// A game controller's buttons in the order the game's bindings expect them;
// the triggers (6, 7) are axes.
constexpr SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_X,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_INVALID,   SDL_CONTROLLER_BUTTON_INVALID,    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,     SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
};
// Counts the two INVALID places as well, so the trigger indices 6 and 7 lie within range.
constexpr int kPadButtonCount = static_cast<int>(sizeof kPadButtons / sizeof kPadButtons[0]);
// Both trigger indices must match the INVALID entries in kPadButtons, which the button loop skips.
constexpr int kLeftTriggerButton = 6;
constexpr int kRightTriggerButton = 7;

// The controller's axes behind the state's X, Y and Z; the right stick's
// horizontal axis is slider 0.
constexpr SDL_GameControllerAxis kPadAxes[] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                               SDL_CONTROLLER_AXIS_RIGHTY};
constexpr int kPadAxisCount = static_cast<int>(sizeof kPadAxes / sizeof kPadAxes[0]);

// The d-pad is hat 0: left, right, up, down.
constexpr SDL_GameControllerButton kPadHat[] = {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                                SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN};

}  // namespace

// With a controller set, the joystick pointer is borrowed from it and must not be closed on its
// own. Plain joysticks and wheels have no controller, and there the joystick pointer is the one to
// close.
class Joystick {
 public:
  SDL_Joystick* joystick = nullptr;
  SDL_GameController* controller = nullptr;
  JoystickKind kind = JoystickKind::kPlain;
};

namespace {

void readPlain(SDL_Joystick* j, JoystickState* s) {
  int axes = SDL_JoystickNumAxes(j);
  for (int i = 0; i < kAxisCount && i < axes; ++i) s->axes[i] = axisValue(SDL_JoystickGetAxis(j, i));
  // Axes beyond the first six become sliders: 8 axes give 2, 9 still give 2, and 4 give 0 rather
  // than -2.
  s->sliderCount = std::clamp(axes - kAxisCount, 0, kSliderCount);
  for (int i = 0; i < s->sliderCount; ++i) s->sliders[i] = sliderValue(SDL_JoystickGetAxis(j, kAxisCount + i));
  // A negative count, SDL's error answer, passes through min and simply leaves the loop with
  // nothing to do.
  int hats = std::min(SDL_JoystickNumHats(j), kHatCount);
  for (int i = 0; i < hats; ++i) s->hats[i] = hatAngle(SDL_JoystickGetHat(j, i));
  int buttons = std::min(SDL_JoystickNumButtons(j), kButtonCount);
  for (int i = 0; i < buttons; ++i) s->buttons[i] = SDL_JoystickGetButton(j, i) ? 1.0f : 0.0f;
}

void readController(SDL_GameController* c, JoystickState* s) {
  for (int i = 0; i < kPadButtonCount; ++i)
    if (kPadButtons[i] != SDL_CONTROLLER_BUTTON_INVALID)
      s->buttons[i] = SDL_GameControllerGetButton(c, kPadButtons[i]) ? 1.0f : 0.0f;
  // Triggers run from 0 to 32767, so the division gives 0..1. The unary plus turns the 16-bit
  // value into an int; without it std::max would see two different types and not compile.
  s->buttons[kLeftTriggerButton] = std::max(0, +SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) / 32767.0f;
  s->buttons[kRightTriggerButton] = std::max(0, +SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) / 32767.0f;
  for (int i = 0; i < kPadAxisCount; ++i) s->axes[i] = axisValue(SDL_GameControllerGetAxis(c, kPadAxes[i]));
  // As a slider, a stick at rest reads 5000, not 0.
  s->sliders[0] = sliderValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
  s->sliderCount = 1;
  // The d-pad is rebuilt as hat bits so that hatAngle serves both kinds of device: up and right
  // together make SDL_HAT_RIGHTUP, or 4500.
  Uint8 bits = 0;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) bits |= SDL_HAT_UP;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) bits |= SDL_HAT_RIGHT;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) bits |= SDL_HAT_DOWN;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) bits |= SDL_HAT_LEFT;
  s->hats[0] = hatAngle(bits);
}

}  // namespace

// May be called again: each half starts only if it is not already running. SDL counts subsystem
// starts, so the flag also keeps them balanced with the single quit in shutdown.
bool init() {
  if (!gStarted) {
    SDL_AddEventWatch(watch, nullptr);
    gStarted = true;
  }
  if (!gJoysticks) gJoysticks = SDL_InitSubSystem(kSubsystems) == 0;
  return gJoysticks;
}

void shutdown() {
  if (gStarted) {
    // The watch goes first, so that no later event can refill the buffer after it is cleared.
    SDL_DelEventWatch(watch, nullptr);
    gStarted = false;
    std::lock_guard<std::mutex> guard(gCollected.lock);
    gCollected.keys = KeyboardRead{};
    gCollected.mouse = MouseRead{};
  }
  if (gJoysticks) SDL_QuitSubSystem(kSubsystems);
  gJoysticks = false;
}

const char* errorText() { return SDL_GetError(); }

// Copying and clearing under one lock means a press from another thread lands either in this read
// or in the next, never in neither.
void readKeyboard(KeyboardRead* out) {
  std::lock_guard<std::mutex> guard(gCollected.lock);
  *out = gCollected.keys;
  gCollected.keys.pressCount = 0;
}

void discardKeyPresses() {
  std::lock_guard<std::mutex> guard(gCollected.lock);
  gCollected.keys.pressCount = 0;
}

void readMouse(MouseRead* out) {
  std::lock_guard<std::mutex> guard(gCollected.lock);
  *out = gCollected.mouse;
  // Only movement is reset; the buttons change when their own events arrive.
  gCollected.mouse.x = gCollected.mouse.y = gCollected.mouse.wheel = 0;
}

bool setRelativeMouse(bool on) { return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0; }

// The handle is an SDL window ID. Zero, or the ID of a window that has gone, does nothing.
void warpMouseToCentre(window::WindowHandle handle) {
  SDL_Window* w = handle ? SDL_GetWindowFromID(static_cast<Uint32>(handle)) : nullptr;
  if (!w) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  SDL_WarpMouseInWindow(w, width / 2, height / 2);
}

// SDL answers a negative number on error, which counts as no joysticks.
int joystickCount() { return gJoysticks ? std::max(SDL_NumJoysticks(), 0) : 0; }

Joystick* openJoystick(int index) {
  if (!gJoysticks) return nullptr;
  // A wheel is opened as a plain joystick even if SDL has a controller mapping for it, so all its
  // raw axes are read instead of the fixed controller layout.
  bool wheel = SDL_JoystickGetDeviceType(index) == SDL_JOYSTICK_TYPE_WHEEL;
  SDL_GameController* pad = !wheel && SDL_IsGameController(index) ? SDL_GameControllerOpen(index) : nullptr;
  // If the controller cannot be opened, the device is tried as a plain joystick, and its kind then
  // follows from the null pad.
  SDL_Joystick* j = pad ? SDL_GameControllerGetJoystick(pad) : SDL_JoystickOpen(index);
  if (!j) return nullptr;
  auto* joystick = new Joystick;
  joystick->joystick = j;
  joystick->controller = pad;
  joystick->kind = wheel ? JoystickKind::kWheel : pad ? JoystickKind::kController : JoystickKind::kPlain;
  return joystick;
}

void closeJoystick(Joystick* joystick) {
  if (!joystick) return;
  // Closing the controller also closes the joystick it opened, so exactly one of the two calls is
  // made.
  if (joystick->controller)
    SDL_GameControllerClose(joystick->controller);
  else
    SDL_JoystickClose(joystick->joystick);
  delete joystick;
}

JoystickKind joystickKind(const Joystick* joystick) { return joystick->kind; }

const char* joystickName(const Joystick* joystick) {
  const char* name = SDL_JoystickName(joystick->joystick);
  return name ? name : "";
}

bool rumbleJoystick(Joystick* joystick, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) {
  // SDL answers success for a repeated stop even where nothing has rumble.
  if (!joystick || !SDL_JoystickHasRumble(joystick->joystick)) return false;
  int result = joystick->controller ? SDL_GameControllerRumble(joystick->controller, low, high, milliseconds)
                                    : SDL_JoystickRumble(joystick->joystick, low, high, milliseconds);
  return result == 0;
}

bool readJoystick(Joystick* joystick, JoystickState* out) {
  *out = JoystickState{};
  // Zero would mean up, so clearing the state is not enough for hats.
  for (std::uint32_t& hat : out->hats) hat = kHatCentred;
  SDL_JoystickUpdate();
  // By now the state is already neutral, so a caller that ignores the false result sees nothing
  // pressed.
  if (!SDL_JoystickGetAttached(joystick->joystick)) return false;
  if (joystick->controller)
    readController(joystick->controller, out);
  else
    readPlain(joystick->joystick, out);
  return true;
}

const char* joystickButtonName(const Joystick* joystick, int button) {
  if (!joystick->controller || button < 0 || button >= kPadButtonCount) return nullptr;
  // The trigger places hold INVALID in the button table, so their names come from the axes
  // instead.
  if (button == kLeftTriggerButton) return SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  if (button == kRightTriggerButton) return SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  return SDL_GameControllerGetStringForButton(kPadButtons[button]);
}

const char* joystickAxisName(const Joystick* joystick, int axis) {
  if (!joystick->controller || axis < 0 || axis >= kPadAxisCount) return nullptr;
  return SDL_GameControllerGetStringForAxis(kPadAxes[axis]);
}

const char* joystickSliderName(const Joystick* joystick, int slider) {
  if (!joystick->controller || slider != 0) return nullptr;
  return SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_RIGHTX);
}

const char* joystickHatName(const Joystick* joystick, int hat, int direction) {
  // The limit of 3 matches the four entries of kPadHat, whose order fixes what each direction
  // number means.
  if (!joystick->controller || hat != 0 || direction < 0 || direction > 3) return nullptr;
  return SDL_GameControllerGetStringForButton(kPadHat[direction]);
}

}  // namespace platform::input
