#pragma once

#include <cstdint>

namespace inp {

class Device;
class DeviceList;

// The event's own device rather than a kind.
inline constexpr std::int32_t kGivenDevice = 4;

// How the events read a channel: from one device, or over every enabled
// device of a kind that has the channel.
namespace detail {

// The given device's channel when it is enabled and has it, else 0.
float readGiven(const Device* device, std::int32_t channel);
// The kind's value of largest magnitude (sign kept).
float readStrongest(const DeviceList* devices, std::int32_t kind, std::int32_t channel);
// The kind's largest signed value.
float readLargest(const DeviceList* devices, std::int32_t kind, std::int32_t channel);
// The last device of the kind whose value is not at rest.
float readLast(const DeviceList* devices, std::int32_t kind, std::int32_t channel);

// The given device, else the kind's strongest value (kind 4 without a device reads 0).
inline float readChannel(const Device* device, const DeviceList* devices, std::int32_t kind, std::int32_t channel) {
  if (device) return readGiven(device, channel);
  return readStrongest(devices, kind, channel);
}

// The key curve: 0.000001 at the press threshold, rising to 1 at full travel.
float keyStrength(float magnitude, float press);

}  // namespace detail

}  // namespace inp
