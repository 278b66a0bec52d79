#include "input/inp/device_mouse.h"

#include <algorithm>
#include <cstring>

#include "platform/input/input.h"

namespace inp {

namespace {
constexpr float kMovementScale = 0.001f;
constexpr float kPositionScale = 0.1f;
constexpr float kMaxSensitivity = 100.0f;
}  // namespace

DeviceMouse::DeviceMouse(DeviceList* list) : Device(list, kMouseChannels) {}

const char* DeviceMouse::getName() const { return "Mouse"; }

// Exclusive mode hides the pointer and reports raw movement while the game holds the mouse.
void DeviceMouse::applyCapture() { platform::input::setRelativeMouse(acquired_ && exclusive_); }

void DeviceMouse::setExclusive(bool on) {
  exclusive_ = on;
  if (acquired_) applyCapture();
}

void DeviceMouse::setSensitivity(float sensitivity) { sensitivity_ = std::clamp(sensitivity, 0.0f, kMaxSensitivity); }

bool DeviceMouse::setAcquired(bool on) {
  if (on == acquired_) return true;
  acquired_ = on;
  applyCapture();
  if (on) {
    // Movement made while the mouse was let go is not the game's.
    platform::input::MouseRead dropped;
    platform::input::readMouse(&dropped);
  }
  return true;
}

void DeviceMouse::setPosition(float x, float y, float wheel) {
  position_[0] = x;
  position_[1] = y;
  position_[2] = wheel;
}

void DeviceMouse::ProcessFrame(std::int32_t) {
  std::memcpy(previous_, current_, sizeof current_);
  std::memset(current_, 0, sizeof current_);
  platform::input::MouseRead read;
  platform::input::readMouse(&read);
  left_ = read.left;
  right_ = read.right;
  middle_ = read.middle;
  if (left_) current_[1] = 1.0f;
  if (middle_) current_[2] = 1.0f;
  if (right_) current_[3] = 1.0f;
  const std::int32_t raw[3] = {read.x, read.y, read.wheel};
  for (int i = 0; i < 3; ++i) {
    movement_[i] = static_cast<float>(raw[i]) * sensitivity_ * kMovementScale;
    position_[i] = std::clamp(position_[i] + movement_[i] * kPositionScale, -1.0f, 1.0f);
  }
  if (movement_[0] < -kChannelEpsilon) current_[4] = -movement_[0];
  if (movement_[0] > kChannelEpsilon) current_[5] = movement_[0];
  if (movement_[1] < -kChannelEpsilon) current_[6] = -movement_[1];
  if (movement_[1] > kChannelEpsilon) current_[7] = movement_[1];
  if (movement_[2] > kChannelEpsilon) current_[8] = movement_[2];
  if (movement_[2] < -kChannelEpsilon) current_[9] = -movement_[2];
  applyScale(current_, kMouseChannels);
}

std::uint32_t DeviceMouse::getTransition(std::int32_t channel) const {
  if (channel >= 1 && channel <= 3) return detail::digitalTransition(current_[channel], previous_[channel]);
  if (channel == 0 || (channel >= 4 && channel <= 75)) return kTransitionMouseAnalog;
  return 0;
}

const char* DeviceMouse::getChannelName(std::int32_t) { return ""; }

}  // namespace inp
