#pragma once

#include <cstdint>

#include "input/inp/event.h"

namespace inp {

class Device;

// One channel with a press and a release threshold: active above the press
// level, off below the release level, and unchanged in between.
class EVENT_KEY : public EVENT {
 public:
  EVENT_KEY(EVENT_GROUP* group, Device* device, std::int32_t channel, float press, float release);
  EVENT_KEY(EVENT_GROUP* group, std::int32_t kind, std::int32_t channel, float press, float release);

  void setKey(Device* device, std::int32_t channel);
  void setKey(std::int32_t kind, std::int32_t channel);

  // A kind-based key in the group's pool; null when it could not be made or the group is full.
  static void create(EVENT_GROUP* group, EVENT_KEY** out, std::int32_t kind, std::int32_t channel, float press,
                     float release);

  void update(float frameTime, std::uint32_t stamp) override;

  Device* getDevice() const { return device_; }
  std::int32_t getKind() const { return kind_; }
  std::int32_t getChannel() const { return channel_; }

 private:
  Device* device_;
  std::int32_t kind_;
  std::int32_t channel_;
  float press_;
  float release_;
};

}  // namespace inp
