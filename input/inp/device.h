#pragma once

#include <cstdint>

#include "platform/window/messages.h"

namespace inp {

class DeviceList;

// Device kinds, as bindings name them.
enum DeviceType : std::int32_t { kKeyboard = 1, kMouse = 2, kJoystick = 3 };

// Transition bits of a channel.
inline constexpr std::uint32_t kTransitionMouseAnalog = 1;
inline constexpr std::uint32_t kTransitionAnalog = 2;
inline constexpr std::uint32_t kTransitionPressed = 4;
inline constexpr std::uint32_t kTransitionReleased = 8;

// Below this magnitude a channel reads as at rest.
inline constexpr float kChannelEpsilon = 0.000001f;

// One input device as an array of float channels refreshed once per frame:
// every key, button, half-axis and hat direction is a channel that rests at 0
// and rises to 1. Game code binds controls by device kind and channel number.
class Device {
 public:
  Device(DeviceList* list, std::int32_t channelCount);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  virtual ~Device();

  virtual const char* getName() const;
  virtual DeviceType getType() const = 0;
  // The settings below belong to one kind of device each; the others answer
  // false or 0 and ignore the call.
  virtual void setWinKeyLock(bool lock);
  virtual bool getKeyboardOption() const;
  virtual void setKeyboardOption(bool on);
  virtual bool isRightShiftSeparate() const;
  virtual void setRightShiftSeparate(bool on);
  virtual bool isRightAltSeparate() const;
  virtual void setRightAltSeparate(bool on);
  virtual bool isRightControlSeparate() const;
  virtual void setRightControlSeparate(bool on);
  virtual platform::window::WindowHandle getWindow() const { return window_; }
  virtual void setWindow(platform::window::WindowHandle window) { window_ = window; }
  virtual std::int32_t getDeadZone() const;
  virtual void setDeadZone(std::int32_t deadZone);
  virtual bool isExclusive() const;
  virtual void setExclusive(bool on);
  virtual float getSensitivity() const;
  virtual void setSensitivity(float sensitivity);
  virtual bool isSync() const;
  virtual void setSync(bool on);
  virtual bool isAvailable() const { return true; }
  virtual bool setEnabled(bool on);
  virtual bool setAcquired(bool on);
  virtual void ProcessFrame(std::int32_t frame);
  virtual const float* getChannels() const;
  virtual void suppressHeld();
  virtual std::uint32_t getTransition(std::int32_t channel) const;
  virtual const char* getChannelName(std::int32_t channel);
  // Whether the device took the motor command; only joysticks with rumble do.
  virtual bool setVibration(std::uint8_t bigMotor, bool smallMotor, std::int32_t reserved);
  virtual bool stopVibration();

  // False outside the channels.
  bool setChannelScale(std::int32_t channel, float factor);
  std::int32_t getChannelCount() const { return channelCount_; }
  bool isEnabled() const { return enabled_; }
  DeviceList* getList() const { return list_; }
  // The channel's value now, 0 outside the channels.
  float getChannel(std::int32_t channel) const;

 protected:
  void applyScale(float* channels, std::int32_t count) const;

 private:
  float* scale_;
  std::int32_t channelCount_;
  bool enabled_ = false;
  DeviceList* list_;
  platform::window::WindowHandle window_ = 0;
};

// The rules the keyboard and the mouse buttons share.
namespace detail {
// A press or a release when the two values sum to 1.
std::uint32_t digitalTransition(float current, float previous);
// Holds the suppressed channels at 0 until they move away from their held
// value by more than `release`; answers the channels still suppressed.
std::int32_t applySuppression(float* current, float* previous, float* suppressed, std::int32_t count,
                              std::int32_t suppressedCount, float release);
}  // namespace detail

}  // namespace inp
