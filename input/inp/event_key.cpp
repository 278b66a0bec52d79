#include "input/inp/event_key.h"

#include <cmath>

#include "core/mem/allocation.h"
#include "input/inp/channel_reading.h"
#include "input/inp/device.h"
#include "input/inp/event_group.h"

namespace inp {

EVENT_KEY::EVENT_KEY(EVENT_GROUP* group, Device* device, std::int32_t channel, float press, float release)
    : EVENT(group), device_(device), kind_(kGivenDevice), channel_(channel), press_(press), release_(release) {}

EVENT_KEY::EVENT_KEY(EVENT_GROUP* group, std::int32_t kind, std::int32_t channel, float press, float release)
    : EVENT(group), device_(nullptr), kind_(kind), channel_(channel), press_(press), release_(release) {}

void EVENT_KEY::setKey(Device* device, std::int32_t channel) {
  device_ = device;
  kind_ = kGivenDevice;
  channel_ = channel;
}

void EVENT_KEY::setKey(std::int32_t kind, std::int32_t channel) {
  device_ = nullptr;
  kind_ = kind;
  channel_ = channel;
}

void EVENT_KEY::create(EVENT_GROUP* group, EVENT_KEY** out, std::int32_t kind, std::int32_t channel, float press,
                       float release) {
  auto* key = new (MEM_NEW_IN(mem::getSystemDefaultPool())) EVENT_KEY(group, kind, channel, press, release);
  *out = static_cast<EVENT_KEY*>(keepIfRegistered(key));
}

void EVENT_KEY::update(float, std::uint32_t) {
  DeviceList* devices = getGroup() ? getGroup()->getDevices() : nullptr;
  float reading = kind_ == kGivenDevice ? detail::readGiven(device_, channel_)
                                        : detail::readStrongest(devices, kind_, channel_);
  float m = std::fabs(reading);
  if (m > press_) {
    setActive(true);
    setXY(std::copysign(detail::keyStrength(m, press_), reading), 0.0f);
  } else if (m < release_) {
    setActive(false);
    setXY(0.0f, 0.0f);
  } else {
    mutableValue().x = kChannelEpsilon;
  }
}

}  // namespace inp
