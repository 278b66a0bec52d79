/*
 * Turns raw device channels into event values: a two-axis stick with a radial dead zone, and a
 * single angle mapped onto an output range. Both events clear themselves at the start of an update
 * and become active only when the reading passes its limit. Each works from a given device or,
 * when built with a kind, from the device list of its group.
 */
#include "input/inp/event_stick.h"

#include <algorithm>
#include <cmath>

#include "input/inp/channel_reading.h"
#include "input/inp/device.h"
#include "input/inp/device_list.h"
#include "input/inp/event_group.h"

namespace inp {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = kTwoPi * 0.5f;
}  // namespace

EVENT_JOYSTICK::EVENT_JOYSTICK(EVENT_GROUP* group, Device* device, const std::int32_t channels[4], float deadZone)
    : EVENT(group), device_(device), kind_(kGivenDevice), channels_{channels[0], channels[1], channels[2], channels[3]} {
  setDeadZone(deadZone);
}

EVENT_JOYSTICK::EVENT_JOYSTICK(EVENT_GROUP* group, std::int32_t kind, const std::int32_t channels[4], float deadZone)
    : EVENT(group), device_(nullptr), kind_(kind), channels_{channels[0], channels[1], channels[2], channels[3]} {
  setDeadZone(deadZone);
}

void EVENT_JOYSTICK::setDeadZone(float deadZone) {
  if (deadZone >= 0.0f && deadZone <= 1.0f) deadZone_ = deadZone;
}

void EVENT_JOYSTICK::update(float, std::uint32_t) {
  clear();
  const DeviceList* devices = getGroup() ? getGroup()->getDevices() : nullptr;
  float c[4];
  for (int i = 0; i < 4; ++i)
    c[i] = kind_ == kGivenDevice ? detail::readGiven(device_, channels_[i])
                                 : detail::readStrongest(devices, kind_, channels_[i]);
  float y = std::fabs(c[0]) - std::fabs(c[1]);
  float x = std::fabs(c[3]) - std::fabs(c[2]);
  float length = std::sqrt(x * x + y * y);
  // This also stops a zero length, even with a dead zone of 0, before the divisions by length. A
  // dead zone of 1 lets no length below 1 through, so 1 - deadZone_ is never a zero divisor.
  if (!(length > deadZone_)) return;
  // With a dead zone of 0.2, a length of 0.6 becomes 0.4 / 0.8 = 0.5. A length of 1 or more is
  // kept, so x and y pass unscaled.
  float h = length < 1.0f ? (length - deadZone_) / (1.0f - deadZone_) : length;
  setActive(true);
  setXY(h * x / length, h * y / length);
}

EVENT_ANGLE_MAPPER::EVENT_ANGLE_MAPPER(EVENT_GROUP* group, Device* device, std::int32_t channel)
    : EVENT(group), device_(device), kind_(kGivenDevice), channel_(channel) {}

EVENT_ANGLE_MAPPER::EVENT_ANGLE_MAPPER(EVENT_GROUP* group, std::int32_t kind, std::int32_t channel)
    : EVENT(group), device_(nullptr), kind_(kind), channel_(channel) {}

void EVENT_ANGLE_MAPPER::setRange(float minAngle, float maxAngle, float outMin, float outMax) {
  minAngle_ = minAngle;
  maxAngle_ = maxAngle;
  angleRange_ = maxAngle - minAngle;
  outMin_ = outMin;
  outRange_ = outMax - outMin;
}

Device* EVENT_ANGLE_MAPPER::findDevice() {
  if (device_ || kind_ == kGivenDevice) return device_;
  const DeviceList* devices = getGroup() ? getGroup()->getDevices() : nullptr;
  if (!devices) return nullptr;
  for (std::int32_t i = 0; i < devices->getCount(); ++i) {
    Device* d = devices->getDevice(i);
    // The first match is kept in device_, so later calls return it without searching or testing it
    // again.
    if (d->getType() == kind_ && d->isEnabled() && d->isAvailable()) return device_ = d;
  }
  return nullptr;
}

void EVENT_ANGLE_MAPPER::update(float, std::uint32_t) {
  clear();
  Device* device = findDevice();
  if (!device) return;
  // Takes the shortest way round: a reading of 6.0 against a reference of 0 becomes about -0.28.
  float angle = std::remainder(device->getChannel(channel_) - reference_, kTwoPi);
  // Gives a half turn one sign, as the remainder may be either -pi or pi.
  if (angle <= -kPi) angle += kTwoPi;
  // The angle range may run downwards, while std::clamp needs its bounds in order.
  angle = std::clamp(angle, std::min(minAngle_, maxAngle_), std::max(minAngle_, maxAngle_));
  if (!(std::fabs(angle) > threshold_)) return;
  setActive(true);
  // An empty angle range maps everything to the output's start.
  float x = angleRange_ != 0.0f ? (angle - minAngle_) * outRange_ / angleRange_ + outMin_ : outMin_;
  // Mapping -0.5 to 0.5 onto 0 to 1, an angle of 0.25 gives 0.75.
  setXY(x, 0.0f);
}

}  // namespace inp
