#include "input/inp/event_key_interrupt.h"

#include <cfloat>
#include <cmath>

#include "input/inp/channel_reading.h"
#include "input/inp/device.h"
#include "input/inp/event_group.h"

namespace inp {

namespace {
// Strength of a reading at or above the press level.
float pressedStrength(float v, float press) {
  if (v == press) return kChannelEpsilon;
  return detail::keyStrength(v, press);
}
}  // namespace

EVENT_KEY_INTERRUPT::EVENT_KEY_INTERRUPT(EVENT_GROUP* group, Device* device, std::int32_t channel, float interval,
                                         float press, float release)
    : EVENT(group),
      device_(device),
      kind_(kGivenDevice),
      channel_(channel),
      press_(press),
      release_(release),
      interval_(interval) {}

EVENT_KEY_INTERRUPT::EVENT_KEY_INTERRUPT(EVENT_GROUP* group, std::int32_t kind, std::int32_t channel, float interval,
                                         float press, float release)
    : EVENT(group),
      device_(nullptr),
      kind_(kind),
      channel_(channel),
      press_(press),
      release_(release),
      interval_(interval) {}

float EVENT_KEY_INTERRUPT::reading(bool lastOfKind) const {
  if (kind_ == kGivenDevice) return detail::readGiven(device_, channel_);
  const DeviceList* devices = getGroup() ? getGroup()->getDevices() : nullptr;
  return lastOfKind ? detail::readLast(devices, kind_, channel_) : detail::readLargest(devices, kind_, channel_);
}

float EVENT_KEY_INTERRUPT::strength() {
  float v = reading(false);
  if (v >= press_) return pressedStrength(v, press_);
  if (v < release_) return 0.0f;
  return kChannelEpsilon;
}

void EVENT_KEY_INTERRUPT::update(float frameTime, std::uint32_t) {
  accumulated_ += frameTime;
  clear();
  float c = strength();
  setXY(c, 0.0f);
  if (!(c > press_)) {
    accumulated_ = FLT_MAX;
    return;
  }
  if (accumulated_ > interval_) {
    setActive(true);
    accumulated_ = 0.0f;
  }
}

float EVENT_KEY_UNI_INTERRUPT::strength() {
  float v = reading(true);
  if (v >= press()) return pressedStrength(v, press());
  if (v <= -press()) return -kChannelEpsilon;
  if (std::fabs(v) < release()) return 0.0f;
  return std::copysign(kChannelEpsilon, v);
}

}  // namespace inp
