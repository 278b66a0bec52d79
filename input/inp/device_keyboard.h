#pragma once

#include "input/inp/device.h"
#include "platform/input/key_codes.h"

namespace inp {

inline constexpr std::int32_t kKeyboardChannels = 105;

// The channel of a key code on a keyboard that does not tell the right-hand
// Shift, Ctrl and Alt from the left ones (as every keyboard starts): for code
// that names its keys by key code. 0 for a key without a channel.
std::int32_t keyboardChannelOfKey(std::uint8_t code);

// The keyboard: one channel per key, right Shift, Alt and Ctrl optionally apart
// from the left ones.
class DeviceKeyboard : public Device {
 public:
  explicit DeviceKeyboard(DeviceList* list);

  const char* getName() const override;
  DeviceType getType() const override { return kKeyboard; }
  // The key stays usable: there is no Windows key to lock here, the choice is only kept.
  void setWinKeyLock(bool lock) override { winKeyLock_ = lock; }
  bool getKeyboardOption() const override { return keyboardOption_; }
  void setKeyboardOption(bool on) override;
  bool isRightShiftSeparate() const override { return rightShift_; }
  void setRightShiftSeparate(bool on) override;
  bool isRightAltSeparate() const override { return rightAlt_; }
  void setRightAltSeparate(bool on) override;
  bool isRightControlSeparate() const override { return rightControl_; }
  void setRightControlSeparate(bool on) override;
  bool isSync() const override { return sync_; }
  void setSync(bool on) override { sync_ = on; }
  bool setAcquired(bool on) override;
  void ProcessFrame(std::int32_t frame) override;
  const float* getChannels() const override { return current_; }
  void suppressHeld() override;
  std::uint32_t getTransition(std::int32_t channel) const override;
  const char* getChannelName(std::int32_t channel) override;

  bool isWinKeyLocked() const { return winKeyLock_; }
  // The channel of a key code, 0 for none.
  std::int32_t channelOfKey(std::uint8_t code) const { return keyTable_[code]; }

 private:
  void buildKeyTable();

  bool sync_ = false;
  bool rightControl_ = false;
  bool rightAlt_ = false;
  bool rightShift_ = false;
  bool keyboardOption_ = false;
  bool winKeyLock_ = false;
  std::int32_t keyTable_[platform::input::kKeyCodeCount] = {};
  float current_[kKeyboardChannels] = {};
  float previous_[kKeyboardChannels] = {};
  float suppressed_[kKeyboardChannels] = {};
  std::int32_t suppressedCount_ = 0;
};

}  // namespace inp
