/*
 * Derives new events from a source event by level or by time. An update refreshes the source
 * before reading it, then decides from its state whether this event is active and with what value.
 * The timed events add up frame times between updates, while the clamp's only memory is its own
 * active state and x, which is why it never calls clear().
 */
#include "input/inp/event_timing.h"

namespace inp {

EVENT_CLAMP::EVENT_CLAMP(EVENT_GROUP* group, EVENT* source, float upper, float lower)
    : EVENT(group), upper_(upper), lower_(lower), source_(source) {}

void EVENT_CLAMP::setThresholds(float upper, float lower) {
  upper_ = upper;
  lower_ = lower;
}

void EVENT_CLAMP::update(float, std::uint32_t) {
  source_->refresh();
  EventValue& v = mutableValue();
  v.y = 0.0f;
  float x = source_->current().x;
  if (!source_->isActive() || x < lower_) {
    setActive(false);
    v.x = 0.0f;
  } else if (x > upper_) {
    // A level between the two, or equal to either, reaches no branch and keeps the last state.
    // With 0.7 and 0.3, a reading of 0.5 stays on after 0.8 but off after 0.2.
    setActive(true);
    v.x = 1.0f;
  }
}

EVENT_LONGER::EVENT_LONGER(EVENT_GROUP* group, EVENT* source, float duration)
    : EVENT(group), duration_(duration), source_(source) {}

void EVENT_LONGER::update(float frameTime, std::uint32_t) {
  source_->refresh();
  if (!source_->isActive()) {
    held_ = 0.0f;
    clear();
    return;
  }
  // The first active frame counts in full, so a duration of 0 passes the source on at once.
  held_ += frameTime;
  if (held_ < duration_) return;
  copyValue(source_->current());
  setActive(true);
}

EVENT_DELAY::EVENT_DELAY(EVENT_GROUP* group, EVENT* source, float delay, float duration, std::int32_t mode)
    : EVENT(group), source_(source), delay_(delay), duration_(duration), mode_(mode) {}

void EVENT_DELAY::setTiming(float delay, float duration, std::int32_t mode) {
  delay_ = delay;
  duration_ = duration;
  mode_ = mode;
}

// Judges the time reached by the previous frame, since update() asks before adding the new one. In
// modes 1 and 2 a source that stays active resets the wait on every frame, so frames shorter than
// the delay never reach the active time.
bool EVENT_DELAY::mayRestart() const {
  float end = delay_ + duration_;
  switch (mode_) {
    case 0: return elapsed_ >= delay_ && elapsed_ <= end;
    case 1: return elapsed_ >= 0.0f && elapsed_ <= delay_;
    case 2: return elapsed_ >= 0.0f && elapsed_ <= end;
    default: return false;
  }
}

void EVENT_DELAY::update(float frameTime, std::uint32_t) {
  clear();
  if (!running_) {
    source_->refresh();
    if (source_->isActive()) {
      running_ = true;
      elapsed_ = 0.0f;
    }
  } else if (mayRestart()) {
    source_->refresh();
    if (source_->isActive()) elapsed_ = 0.0f;
  }
  if (!running_) return;
  elapsed_ += frameTime;
  // With a delay of 1 and a duration of 0.5, the event is active from 1 to 1.5 seconds. After that
  // a source that is still active starts a new run on the next update.
  if (elapsed_ > delay_ + duration_) {
    running_ = false;
  } else if (elapsed_ >= delay_) {
    setActive(true);
    setXY(1.0f, 0.0f);
  }
}

EVENT_DBLCLICK::EVENT_DBLCLICK(EVENT_GROUP* group, EVENT* source, float shortest, float longest)
    : EVENT(group), shortest_(shortest), longest_(longest), source_(source) {}

void EVENT_DBLCLICK::update(float frameTime, std::uint32_t) {
  // Has to be read before clear(), as state 1 uses it to tell the end of the second click from the
  // pause before it.
  bool wasActive = isActive();
  clear();
  source_->refresh();
  bool down = source_->isActive();
  switch (state_) {
    case 0:
      if (down) {
        pressed_ = true;
        elapsed_ += frameTime;
      } else if (pressed_) {
        pressed_ = false;
        // With limits of 0.1 and 0.3, a first click of 0.2 goes to state 1 and one of 0.05 to
        // state 2; one of 0.4 is dropped and state 0 stays.
        if (elapsed_ <= longest_) state_ = elapsed_ >= shortest_ ? 1 : 2;
        elapsed_ = 0.0f;
      }
      break;
    case 1:
      if (down) {
        copyValue(source_->current());
        setActive(true);
      } else if (wasActive) {
        if (source_->current().x < 0.7f) {
          state_ = 0;
          elapsed_ = 0.0f;
        }
      } else {
        elapsed_ += frameTime;
        if (elapsed_ > longest_) {
          state_ = 0;
          elapsed_ = 0.0f;
        }
      }
      break;
    case 2:
      elapsed_ += frameTime;
      // After a click that was too short, the source must be up at some point between the shortest
      // and longest time from its release to reach state 1; otherwise the attempt ends.
      if (elapsed_ < shortest_) break;
      if (elapsed_ > longest_) {
        state_ = 0;
      } else if (!down) {
        state_ = 1;
        elapsed_ = 0.0f;
      }
      break;
    default: break;
  }
}

}  // namespace inp
