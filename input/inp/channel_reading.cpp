#include "input/inp/channel_reading.h"

#include <cmath>

#include "input/inp/device.h"
#include "input/inp/device_list.h"

namespace inp::detail {

namespace {

bool readable(const Device* d, std::int32_t kind, std::int32_t channel) {
  return d->getType() == kind && d->isEnabled() && channel >= 0 && channel < d->getChannelCount();
}

bool kindOk(const DeviceList* devices, std::int32_t kind) {
  return devices && kind >= kKeyboard && kind <= kJoystick;
}

}  // namespace

float readGiven(const Device* device, std::int32_t channel) {
  if (!device || !device->isEnabled()) return 0.0f;
  return device->getChannel(channel);
}

float readStrongest(const DeviceList* devices, std::int32_t kind, std::int32_t channel) {
  float reading = 0.0f;
  if (!kindOk(devices, kind)) return reading;
  for (std::int32_t i = 0; i < devices->getCount(); ++i) {
    const Device* d = devices->getDevice(i);
    if (!readable(d, kind, channel)) continue;
    float v = d->getChannel(channel);
    if (std::fabs(v) > std::fabs(reading)) reading = v;
  }
  return reading;
}

float readLargest(const DeviceList* devices, std::int32_t kind, std::int32_t channel) {
  float reading = 0.0f;
  bool any = false;
  if (!kindOk(devices, kind)) return reading;
  for (std::int32_t i = 0; i < devices->getCount(); ++i) {
    const Device* d = devices->getDevice(i);
    if (!readable(d, kind, channel)) continue;
    float v = d->getChannel(channel);
    if (!any || v > reading) reading = v;
    any = true;
  }
  return reading;
}

float readLast(const DeviceList* devices, std::int32_t kind, std::int32_t channel) {
  float reading = 0.0f;
  if (!kindOk(devices, kind)) return reading;
  for (std::int32_t i = 0; i < devices->getCount(); ++i) {
    const Device* d = devices->getDevice(i);
    if (!readable(d, kind, channel)) continue;
    float v = d->getChannel(channel);
    if (std::fabs(v) > kChannelEpsilon) reading = v;
  }
  return reading;
}

float keyStrength(float magnitude, float press) {
  if (magnitude >= 1.0f) return 1.0f;
  return (magnitude - press) * 0.999999f / (1.0f - press) + kChannelEpsilon;
}

}  // namespace inp::detail
