#pragma once

#include <cstdint>

#include "input/inp/event.h"

namespace inp {

// A threshold with hysteresis: on with x = 1 above the upper level, off below
// the lower one, unchanged in between.
class EVENT_CLAMP : public EVENT {
 public:
  EVENT_CLAMP(EVENT_GROUP* group, EVENT* source, float upper, float lower);
  void setThresholds(float upper, float lower);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  float upper_;
  float lower_;
  EVENT* source_;
};

// Takes its source's state once the source has been held for the duration.
class EVENT_LONGER : public EVENT {
 public:
  EVENT_LONGER(EVENT_GROUP* group, EVENT* source, float duration);
  void setDuration(float duration) { duration_ = duration; }
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  float duration_;
  EVENT* source_;
  float held_ = 0.0f;
};

// Active with x = 1 for `duration` seconds, `delay` seconds after its source
// fires. The restart mode says when a new activation starts the wait again:
// 0 during the active time, 1 during the delay, 2 during both, others never.
class EVENT_DELAY : public EVENT {
 public:
  EVENT_DELAY(EVENT_GROUP* group, EVENT* source, float delay, float duration, std::int32_t mode);
  void setTiming(float delay, float duration, std::int32_t mode);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  bool mayRestart() const;

  EVENT* source_;
  float delay_;
  float duration_;
  std::int32_t mode_;
  bool running_ = false;
  float elapsed_ = 0.0f;
};

// Active during the second of two clicks, each click lasting from the
// shortest to the longest click time and the pause between them at most the longest.
class EVENT_DBLCLICK : public EVENT {
 public:
  EVENT_DBLCLICK(EVENT_GROUP* group, EVENT* source, float shortest, float longest);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  float shortest_;
  float longest_;
  std::int32_t state_ = 0;
  bool pressed_ = false;
  EVENT* source_;
  float elapsed_ = 0.0f;
};

}  // namespace inp
