#pragma once

#include "input/inp/device.h"

namespace inp {

inline constexpr std::int32_t kMouseChannels = 10;

// The mouse: buttons 1 left, 2 middle, 3 right; movement 4 left, 5 right,
// 6 up, 7 down; wheel 8 forward, 9 backward. It also keeps a position of its
// own, moved by a tenth of each movement.
class DeviceMouse : public Device {
 public:
  explicit DeviceMouse(DeviceList* list);

  const char* getName() const override;
  DeviceType getType() const override { return kMouse; }
  void setWinKeyLock(bool lock) override { winKeyLock_ = lock; }
  std::int32_t getDeadZone() const override { return deadZone_; }
  void setDeadZone(std::int32_t deadZone) override { deadZone_ = deadZone; }
  bool isExclusive() const override { return exclusive_; }
  void setExclusive(bool on) override;
  float getSensitivity() const override { return sensitivity_; }
  void setSensitivity(float sensitivity) override;
  bool isSync() const override { return sync_; }
  void setSync(bool on) override { sync_ = on; }
  bool setAcquired(bool on) override;
  void ProcessFrame(std::int32_t frame) override;
  const float* getChannels() const override { return current_; }
  std::uint32_t getTransition(std::int32_t channel) const override;
  const char* getChannelName(std::int32_t channel) override;

  bool isWinKeyLocked() const { return winKeyLock_; }
  bool isAcquired() const { return acquired_; }
  // Position and movement in the order x, y, wheel.
  const float* position() const { return position_; }
  const float* lastMovement() const { return movement_; }
  void setPosition(float x, float y, float wheel);
  bool leftButton() const { return left_; }
  bool rightButton() const { return right_; }

 private:
  void applyCapture();

  float sensitivity_ = 50.0f;
  std::int32_t deadZone_ = 0;
  bool sync_ = false;
  bool exclusive_ = true;
  bool acquired_ = false;
  bool winKeyLock_ = false;
  float current_[kMouseChannels] = {};
  float previous_[kMouseChannels] = {};
  float movement_[3] = {};
  float position_[3] = {0.5f, 0.5f, 0.5f};
  bool left_ = false;
  bool right_ = false;
  bool middle_ = false;
};

}  // namespace inp
