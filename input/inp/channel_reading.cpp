/*
 * Reads one channel number across several devices and turns the matches into a single value. The
 * three kind-wide readers share one loop and differ only in the rule they hand to it, while
 * readGiven bypasses the list. Disabled or missing devices contribute nothing, which leaves 0.
 */
#include "input/inp/channel_reading.h"

#include <cmath>

#include "input/inp/device.h"
#include "input/inp/device_list.h"

namespace inp::detail {

namespace {

// Folds the channel of every enabled device of the kind that has it into one reading.
template <typename Pick>
float readKind(const DeviceList* devices, std::int32_t kind, std::int32_t channel, Pick pick) {
  float reading = 0.0f;
  bool first = true;
  if (!devices || kind < kKeyboard || kind > kJoystick) return reading;
  for (std::int32_t i = 0; i < devices->getCount(); ++i) {
    const Device* d = devices->getDevice(i);
    if (d->getType() != kind || !d->isEnabled() || channel < 0 || channel >= d->getChannelCount()) continue;
    float v = d->getChannel(channel);
    // The first flag lets readLargest start from a negative value: a lone -0.5 would otherwise
    // lose to the initial 0.
    if (pick(v, reading, first)) reading = v;
    first = false;
  }
  return reading;
}

}  // namespace

float readGiven(const Device* device, std::int32_t channel) {
  if (!device || !device->isEnabled()) return 0.0f;
  return device->getChannel(channel);
}

float readStrongest(const DeviceList* devices, std::int32_t kind, std::int32_t channel) {
  return readKind(devices, kind, channel, [](float v, float r, bool) { return std::fabs(v) > std::fabs(r); });
}

float readLargest(const DeviceList* devices, std::int32_t kind, std::int32_t channel) {
  return readKind(devices, kind, channel, [](float v, float r, bool first) { return first || v > r; });
}

float readLast(const DeviceList* devices, std::int32_t kind, std::int32_t channel) {
  return readKind(devices, kind, channel, [](float v, float, bool) { return std::fabs(v) > kChannelEpsilon; });
}

// Meant for magnitudes from press upward: with press at 0.4, 0.7 gives about 0.5, while a
// magnitude under press turns negative.
float keyStrength(float magnitude, float press) {
  if (magnitude >= 1.0f) return 1.0f;
  return (magnitude - press) * 0.999999f / (1.0f - press) + kChannelEpsilon;
}

}  // namespace inp::detail
