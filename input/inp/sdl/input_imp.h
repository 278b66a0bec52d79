#pragma once

namespace inp {
class DeviceList;
class DeviceKeyboard;
class DeviceMouse;
}  // namespace inp

namespace inp::win32 {

// The layer under the device list: starts SDL's joystick systems and creates
// the devices. Focus changes reach the list through the input-handle
// collection's activation handlers; SDL has no modal loops to watch for.
class InputIMP {
 public:
  explicit InputIMP(DeviceList* list);
  InputIMP(const InputIMP&) = delete;
  InputIMP& operator=(const InputIMP&) = delete;
  ~InputIMP();

  // The keyboard, the mouse unless "DisableMouse" is set, then every joystick
  // the list takes; the ones it refuses are closed again.
  void createDevices();

  DeviceMouse* mouse() const { return mouse_; }
  DeviceKeyboard* keyboard() const { return keyboard_; }

 private:
  bool joysticks_ = false;
  DeviceList* list_;
  DeviceMouse* mouse_ = nullptr;
  DeviceKeyboard* keyboard_ = nullptr;
};

}  // namespace inp::win32
