#include "input/inp/event_gates.h"

#include <cmath>

namespace inp {

EventSwitch::EventSwitch(EVENT_GROUP* group, EVENT* source) : EVENT(group), source_(source) {}

void EventSwitch::update(float, std::uint32_t) {
  clear();
  source_->refresh();
  if (source_->isActive()) toggle_ = !toggle_;
  setActive(toggle_);
}

EventNonReSignaling::EventNonReSignaling(EVENT_GROUP* group, EVENT* source) : EVENT(group), source_(source) {}

void EventNonReSignaling::update(float, std::uint32_t) {
  clear();
  if (state_ == 1) return;
  source_->refresh();
  setActive(source_->isActive());
  if (source_->isActive())
    state_ = 0;
  else if (state_ == 0)
    state_ = 1;
}

EventTimeLimited::EventTimeLimited(EVENT_GROUP* group, EVENT* source, float limit)
    : EVENT(group), source_(source), limit_(limit) {}

void EventTimeLimited::update(float frameTime, std::uint32_t) {
  clear();
  source_->refresh();
  if (!source_->isActive()) {
    accumulated_ = 0.0f;
    return;
  }
  if (accumulated_ > limit_) return;
  setActive(true);
  accumulated_ += frameTime;
}

EventPerSecondLimited::EventPerSecondLimited(EVENT_GROUP* group, EVENT* source, float rate, bool resetWhenReleased)
    : EVENT(group),
      source_(source),
      rate_(rate),
      period_(rate > 0.0f ? 1.0f / rate : 0.0f),
      accumulator_(period_),
      resetWhenReleased_(resetWhenReleased ? 1 : 0) {}

void EventPerSecondLimited::update(float frameTime, std::uint32_t) {
  clear();
  source_->refresh();
  if (resetWhenReleased_ && !source_->isActive()) {
    accumulator_ = period_;
    return;
  }
  // Without a positive rate there is no period to wait for: nothing passes.
  if (!(rate_ > 0.0f) || !(period_ > 0.0f)) return;
  accumulator_ += frameTime;
  if (accumulator_ < period_) return;
  // A long frame spends all its whole periods at once.
  accumulator_ -= std::floor(accumulator_ / period_) * period_;
  setActive(source_->isActive());
}

}  // namespace inp
