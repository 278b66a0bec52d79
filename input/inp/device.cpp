/*
 * Supplies what input devices share: neutral answers for settings a kind does not have, a scale
 * factor per channel, and two helpers for digital edges and held controls. A kind exposes its own
 * array through getChannels and getChannel reads through it, so the base alone reads 0. Scale
 * factors are stored here but take effect only when a subclass passes its array to applyScale.
 */
#include "input/inp/device.h"

#include <cmath>

namespace inp {

Device::Device(DeviceList* list, std::int32_t channelCount)
    : scale_(new float[channelCount]), channelCount_(channelCount), list_(list) {
  // Starting at 1 makes scaling a no-op until setChannelScale changes a factor.
  for (std::int32_t i = 0; i < channelCount; ++i) scale_[i] = 1.0f;
}

Device::~Device() { delete[] scale_; }

const char* Device::getName() const { return "Unknown device"; }

void Device::setWinKeyLock(bool) {}
bool Device::getKeyboardOption() const { return false; }
void Device::setKeyboardOption(bool) {}
bool Device::isRightShiftSeparate() const { return false; }
void Device::setRightShiftSeparate(bool) {}
bool Device::isRightAltSeparate() const { return false; }
void Device::setRightAltSeparate(bool) {}
bool Device::isRightControlSeparate() const { return false; }
void Device::setRightControlSeparate(bool) {}
std::int32_t Device::getDeadZone() const { return 0; }
void Device::setDeadZone(std::int32_t) {}
bool Device::isExclusive() const { return false; }
void Device::setExclusive(bool) {}
float Device::getSensitivity() const { return 0.0f; }
void Device::setSensitivity(float) {}
bool Device::isSync() const { return false; }
void Device::setSync(bool) {}

bool Device::setEnabled(bool on) {
  enabled_ = on;
  return true;
}

bool Device::setAcquired(bool) { return false; }
void Device::ProcessFrame(std::int32_t) {}
const float* Device::getChannels() const { return nullptr; }
void Device::suppressHeld() {}
std::uint32_t Device::getTransition(std::int32_t) const { return 0; }
const char* Device::getChannelName(std::int32_t) { return "???"; }
bool Device::setVibration(std::uint8_t, bool, std::int32_t) { return false; }
bool Device::stopVibration() { return false; }

bool Device::setChannelScale(std::int32_t channel, float factor) {
  if (channel < 0 || channel >= channelCount_) return false;
  scale_[channel] = factor;
  return true;
}

float Device::getChannel(std::int32_t channel) const {
  const float* channels = getChannels();
  if (!channels || channel < 0 || channel >= channelCount_) return 0.0f;
  return channels[channel];
}

void Device::applyScale(float* channels, std::int32_t count) const {
  for (std::int32_t i = 0; i < count && i < channelCount_; ++i) channels[i] *= scale_[i];
}

namespace detail {

// Works for channels that hold 0 or 1: going from 0 to 1 is a press and from 1 to 0 a release,
// while an unchanged pair sums to 0 or 2 and gives no bits.
std::uint32_t digitalTransition(float current, float previous) {
  if (std::fabs(current + previous - 1.0f) > kChannelEpsilon) return 0;
  return std::fabs(current) <= kChannelEpsilon ? kTransitionReleased : kTransitionPressed;
}

std::int32_t applySuppression(float* current, float* previous, float* suppressed, std::int32_t count,
                              std::int32_t suppressedCount, float release) {
  if (suppressedCount <= 0) return suppressedCount;
  for (std::int32_t i = 0; i < count; ++i) {
    if (std::fabs(suppressed[i]) < kChannelEpsilon) continue;
    // With a held value of 1 and a release of 0.2, a reading of 0.9 stays blocked and 0.7 ends the
    // hold.
    if (std::fabs(current[i] - suppressed[i]) > release) {
      suppressed[i] = 0.0f;
      --suppressedCount;
    }
    // This also runs in the frame that ends the hold. Clearing previous as well keeps the blanking
    // from showing up as a release.
    current[i] = 0.0f;
    previous[i] = 0.0f;
  }
  return suppressedCount;
}

}  // namespace detail

}  // namespace inp
