/*
 * A hand-driven input device: tests write channel levels into a plain array, and readers see the
 * same array through getChannels.
 */
#pragma once

#include <algorithm>

#include "input/inp/device.h"

namespace inp::testing {

// A device whose channels the test sets by hand.
class TestDevice : public Device {
 public:
  static constexpr std::int32_t kChannels = 80;

  // The channel count goes to the base only; the array holds 80 whatever is passed.
  explicit TestDevice(DeviceType type = kJoystick, std::int32_t channels = kChannels, DeviceList* list = nullptr)
      : Device(list, channels), type_(type) {
    setEnabled(true);
  }

  void set(std::int32_t channel, float value) { channels_[channel] = value; }
  void reset() { std::fill(std::begin(channels_), std::end(channels_), 0.0f); }

  DeviceType getType() const override { return type_; }
  const float* getChannels() const override { return channels_; }

 private:
  DeviceType type_;
  float channels_[kChannels] = {};
};

}  // namespace inp::testing
