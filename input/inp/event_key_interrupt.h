#pragma once

#include <cstdint>

#include "input/inp/event.h"

namespace inp {

class Device;

// A key that fires on its first frame above the press level and then once per
// interval while it stays there.
class EVENT_KEY_INTERRUPT : public EVENT {
 public:
  EVENT_KEY_INTERRUPT(EVENT_GROUP* group, Device* device, std::int32_t channel, float interval, float press,
                      float release);
  EVENT_KEY_INTERRUPT(EVENT_GROUP* group, std::int32_t kind, std::int32_t channel, float interval, float press,
                      float release);

  void update(float frameTime, std::uint32_t stamp) override;

 protected:
  // The strength before the firing rule.
  virtual float strength();
  float reading(bool lastOfKind) const;
  float press() const { return press_; }
  float release() const { return release_; }

 private:
  Device* device_;
  std::int32_t kind_;
  std::int32_t channel_;
  float press_;
  float release_;
  float accumulated_ = 0.0f;
  float interval_;
};

// The same over a two-sided reading: negative travel gives a small negative strength.
class EVENT_KEY_UNI_INTERRUPT : public EVENT_KEY_INTERRUPT {
 public:
  using EVENT_KEY_INTERRUPT::EVENT_KEY_INTERRUPT;

 protected:
  float strength() override;
};

}  // namespace inp
