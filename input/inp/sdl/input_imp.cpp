/*
 * Starts the platform's joystick layer and fills the device list with a keyboard, a mouse and the
 * joysticks found. The result of the start is kept, so that after a failed one createDevices skips
 * only the joysticks. The destructor shuts the layer down whatever that result was.
 */
#include "input/inp/sdl/input_imp.h"

#include "app/vels/options.h"
#include "input/inp/device_joystick.h"
#include "input/inp/device_keyboard.h"
#include "input/inp/device_list.h"
#include "input/inp/device_mouse.h"
#include "platform/input/input.h"

namespace inp::win32 {

namespace {
constexpr char kDisableMouse[] = "DisableMouse";
constexpr char kMouseExclusive[] = "MouseExclusive";
}  // namespace

InputIMP::InputIMP(DeviceList* list) : list_(list) {
  // Without joysticks the keyboard and the mouse still work.
  joysticks_ = platform::input::init();
}

InputIMP::~InputIMP() { platform::input::shutdown(); }

void InputIMP::createDevices() {
  keyboard_ = new DeviceKeyboard(list_);
  // The list keeps a device it accepts; a refused one is deleted here and its pointer cleared, so
  // keyboard() gives null rather than a stale address.
  if (!list_->addDevice(keyboard_)) {
    delete keyboard_;
    keyboard_ = nullptr;
  }
  if (velsOPTION* option = vels::addIntOption(nullptr, kDisableMouse)) vels::setOptionDefault(option, 0);
  std::int32_t disabled = 0;
  vels::getIntOption(nullptr, kDisableMouse, &disabled);
  if (disabled == 0) {
    mouse_ = new DeviceMouse(list_);
    if (list_->addDevice(mouse_)) {
      std::int32_t exclusive = 1;
      // Without a readable option the mouse is exclusive.
      if (!vels::getIntOption(nullptr, kMouseExclusive, &exclusive)) exclusive = 1;
      mouse_->setExclusive(exclusive != 0);
    } else {
      delete mouse_;
      mouse_ = nullptr;
    }
  }
  if (!joysticks_) return;
  int count = platform::input::joystickCount();
  for (int i = 0; i < count; ++i) {
    platform::input::Joystick* joystick = platform::input::openJoystick(i);
    if (!joystick) continue;
    // A joystick the full list refuses takes no part in input.
    auto* device = new DeviceJoystick(list_, joystick);
    if (!list_->addDevice(device)) delete device;
  }
}

}  // namespace inp::win32
