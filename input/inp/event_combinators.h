#pragma once

#include "input/inp/event.h"

namespace inp {

// Events computed from other events of the same group, which they do not own.

// Active when either source is; per component the stronger value.
class EVENT_OR : public EVENT {
 public:
  EVENT_OR(EVENT_GROUP* group, EVENT* a, EVENT* b);
  // OR(a, OR(b, c)); null when it could not be made whole.
  static void create(EVENT_GROUP* group, EVENT_OR** out, EVENT* a, EVENT* b, EVENT* c);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  EVENT* a_;
  EVENT* b_;
};

// OR(a, OR(b, OR(c, d))).
void makeEventOr4(EVENT_GROUP* group, EVENT_OR** out, EVENT* a, EVENT* b, EVENT* c, EVENT* d);

// Active when both sources are; per component the weaker value.
class EVENT_AND : public EVENT {
 public:
  EVENT_AND(EVENT_GROUP* group, EVENT* a, EVENT* b);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  EVENT* a_;
  EVENT* b_;
};

// Active with 8192 while the source is not.
class EVENT_NOT : public EVENT {
 public:
  EVENT_NOT(EVENT_GROUP* group, EVENT* source);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  EVENT* source_;
};

// Active on the first frame of each activation of its source.
class EVENT_SINGLE_FRONT : public EVENT {
 public:
  EVENT_SINGLE_FRONT(EVENT_GROUP* group, EVENT* source);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  std::int32_t state_ = 0;
  EVENT* source_;
};

// Active on the first frame after its source ends, with the value the source
// had on its first active frame.
class EVENT_SINGLE_BACKSIDE : public EVENT {
 public:
  EVENT_SINGLE_BACKSIDE(EVENT_GROUP* group, EVENT* source);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  std::int32_t state_ = 0;
  EVENT* source_;
  EventValue saved_{};
};

// Fires on the press, then after the delay every interval while held.
class EVENT_AUTOREPEAT : public EVENT {
 public:
  static constexpr float kDelay = 0.5f;
  static constexpr float kInterval = 0.05f;

  EVENT_AUTOREPEAT(EVENT_GROUP* group, EVENT* source);
  // Owners with their own timing replace the defaults after construction.
  void setTiming(float delay, float interval) {
    delay_ = delay;
    interval_ = interval;
  }
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  EVENT* source_;
  float delay_ = kDelay;
  float interval_ = kInterval;
  float timer_ = -1.0f;
  bool armed_ = true;
};

}  // namespace inp
