#pragma once

#include <cstdint>

namespace inp {

class Device;
class DeviceKeyboard;
namespace win32 {
class InputIMP;
}

inline constexpr std::int32_t kMaxDevices = 10;

// The input devices: the keyboard first, then the mouse, then the joysticks
// in the order SDL numbers them, ten at most. Main thread only.
class DeviceList {
 public:
  DeviceList();
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  ~DeviceList();

  // False for null and for a full list.
  bool addDevice(Device* device);
  std::int32_t getCount() const { return count_; }
  Device* getDevice(std::int32_t index) const;
  // Letter case aside; null for a null name or no match.
  Device* findByName(const char* name) const;

  // Acquires or lets go every device when the flag changes; the last device's
  // answer, false when nothing changed.
  bool setActive(bool active);
  bool isActive() const { return active_; }
  // Reads every device once, while active.
  void update();
  std::int32_t getFrame() const { return frame_; }
  // Enables only the device at the index, or every device when it is negative.
  void setEnabledDevice(std::int32_t index);
  std::int32_t getEnabledDevice() const { return enabledIndex_; }
  void suppressHeld();

  // Waits for the next control the player moves, for assigning controls.
  void startCapture(Device* ignoredDevice, std::int32_t ignoredChannel);
  void stopCapture();
  // True when a device was captured (or no capture runs: then with count 0).
  bool pollCapture(Device** device, std::int32_t* count, std::int32_t* channels);
  bool isCapturing() const { return capture_; }

  // The mouse and keyboard shortcuts; false without the device. Any output may be null.
  bool getMousePosition(float* x, float* y, float* wheel, std::uint8_t* left, std::uint8_t* right) const;
  bool getMouseDelta(float* x, float* y, float* wheel, std::uint8_t* left, std::uint8_t* right) const;
  bool centerMousePosition();
  bool isKeyDown(std::int32_t channel) const;
  DeviceKeyboard* getKeyboard() const;

  win32::InputIMP* platformLayer() const { return imp_; }

 private:
  std::int32_t count_ = 0;
  Device* devices_[kMaxDevices] = {};
  win32::InputIMP* imp_ = nullptr;
  bool active_ = false;
  std::int32_t frame_ = 0;
  std::int32_t enabledIndex_ = -1;
  bool capture_ = false;
  Device* ignoredDevice_ = nullptr;
  std::int32_t ignoredChannel_ = 0;
};

}  // namespace inp
