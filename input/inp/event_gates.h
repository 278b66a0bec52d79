#pragma once

#include <cstdint>

#include "input/inp/event.h"

namespace inp {

// Flips on every frame its source is active: over a rising edge, once per press.
class EventSwitch : public EVENT {
 public:
  EventSwitch(EVENT_GROUP* group, EVENT* source);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  EVENT* source_;
  bool toggle_ = false;
};

// Follows its source through the first activation only, then stays off.
class EventNonReSignaling : public EVENT {
 public:
  EventNonReSignaling(EVENT_GROUP* group, EVENT* source);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  EVENT* source_;
  std::uint8_t state_ = 255;
};

// Follows its source for at most the limit per activation.
class EventTimeLimited : public EVENT {
 public:
  EventTimeLimited(EVENT_GROUP* group, EVENT* source, float limit);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  EVENT* source_;
  float limit_;
  float accumulated_ = 0.0f;
};

// Passes its source at most `rate` times a second; with the reset flag the
// first frame of a press passes at once. A rate of 0 or below passes nothing.
class EventPerSecondLimited : public EVENT {
 public:
  EventPerSecondLimited(EVENT_GROUP* group, EVENT* source, float rate, bool resetWhenReleased);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  EVENT* source_;
  float rate_;
  float period_;
  float accumulator_;
  std::int32_t resetWhenReleased_;
};

}  // namespace inp
