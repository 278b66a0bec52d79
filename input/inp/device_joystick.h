#pragma once

#include "input/inp/device.h"

namespace platform::input {
class Joystick;
}

namespace inp {

inline constexpr std::int32_t kJoystickChannels = 76;
inline constexpr std::int32_t kDefaultDeadZone = 2000;
// Device type bytes: a wheel is read as a driving device.
inline constexpr std::uint8_t kDevTypeJoystick = 0x14;
inline constexpr std::uint8_t kDevTypeGamepad = 0x15;
inline constexpr std::uint8_t kDevTypeDriving = 0x16;

// A game controller: buttons 1-20; stick halves 23/24 X, 25/26 Y, 29/30 Z,
// 31/32 Rz, 37/38 Ry, 39/40 Rx; sliders 41, 42 and their halves 43-46; hats
// 47-62 (left, right, up, down); a wheel's own channels 70-75.
class DeviceJoystick : public Device {
 public:
  // Takes the opened joystick; null reads nothing.
  DeviceJoystick(DeviceList* list, platform::input::Joystick* joystick);
  ~DeviceJoystick() override;

  const char* getName() const override;
  DeviceType getType() const override { return kJoystick; }
  std::int32_t getDeadZone() const override { return deadZone_ & 0xFFFF; }
  void setDeadZone(std::int32_t deadZone) override { deadZone_ = deadZone; }
  bool setAcquired(bool on) override;
  void ProcessFrame(std::int32_t frame) override;
  const float* getChannels() const override { return current_; }
  void suppressHeld() override;
  std::uint32_t getTransition(std::int32_t channel) const override;
  const char* getChannelName(std::int32_t channel) override;
  // The big motor's level drives the low-frequency motor, the small one runs
  // the high-frequency motor at full speed. Each command lasts a quarter of a
  // second, so it must be repeated every frame and a stalled game goes quiet.
  bool setVibration(std::uint8_t bigMotor, bool smallMotor, std::int32_t reserved) override;
  bool stopVibration() override;

  std::uint8_t deviceType() const { return devType_; }
  bool isIdle() const { return idle_; }

 private:
  platform::input::Joystick* joystick_;
  std::int32_t deadZone_ = kDefaultDeadZone;
  std::uint8_t devType_ = kDevTypeJoystick;
  bool idle_ = true;
  bool acquired_ = false;
  float current_[kJoystickChannels] = {};
  float previous_[kJoystickChannels] = {};
  float suppressed_[kJoystickChannels] = {};
  std::int32_t suppressedCount_ = 0;
};

}  // namespace inp
