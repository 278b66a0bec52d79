#pragma once

#include <algorithm>

#include "input/inp/device.h"

namespace inp::testing {

// A device whose channels the test sets by hand.
class TestDevice : public Device {
 public:
  static constexpr std::int32_t kChannels = 80;

  explicit TestDevice(DeviceType type = kJoystick, std::int32_t channels = kChannels, DeviceList* list = nullptr)
      : Device(list, channels), type_(type) {
    setEnabled(true);
  }

  void set(std::int32_t channel, float value) { channels_[channel] = value; }
  void reset() { std::fill(std::begin(channels_), std::end(channels_), 0.0f); }

  DeviceType getType() const override { return type_; }
  void setWinKeyLock(bool) override {}
  bool getKeyboardOption() const override { return false; }
  void setKeyboardOption(bool) override {}
  bool isRightShiftSeparate() const override { return false; }
  void setRightShiftSeparate(bool) override {}
  bool isRightAltSeparate() const override { return false; }
  void setRightAltSeparate(bool) override {}
  bool isRightControlSeparate() const override { return false; }
  void setRightControlSeparate(bool) override {}
  platform::window::WindowHandle getWindow() const override { return 0; }
  void setWindow(platform::window::WindowHandle) override {}
  std::int32_t getDeadZone() const override { return 0; }
  void setDeadZone(std::int32_t) override {}
  bool isExclusive() const override { return false; }
  void setExclusive(bool) override {}
  float getSensitivity() const override { return 0.0f; }
  void setSensitivity(float) override {}
  bool isSync() const override { return false; }
  void setSync(bool) override {}
  bool isAvailable() const override { return true; }
  const float* getChannels() const override { return channels_; }

 private:
  DeviceType type_;
  float channels_[kChannels] = {};
};

}  // namespace inp::testing
