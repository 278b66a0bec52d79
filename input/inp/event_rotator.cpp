/*
 * Detects a stick turn with a small state machine: it idles at -1 until a direction points, then
 * counts matches in order from there within a growing time limit, and holds kTurned for one update
 * so that the result is dropped on the next.
 */
#include "input/inp/event_rotator.h"

namespace inp {

namespace {
constexpr float kDirectionLevel = 0.5f;
constexpr std::int32_t kTurned = 4;

bool pointing(EVENT* e) {
  e->refresh();
  return e->isActive() && e->current().x > kDirectionLevel;
}
}  // namespace

EVENT_ROTATOR::EVENT_ROTATOR(EVENT_GROUP* group, EVENT* first, EVENT* second, EVENT* third, EVENT* fourth,
                             float period)
    : EVENT(group), period_(period), directions_{first, second, third, fourth} {}

void EVENT_ROTATOR::update(float frameTime, std::uint32_t) {
  clear();
  if (state_ == kTurned) {
    state_ = -1;
    return;
  }
  if (state_ < 0) {
    for (std::int32_t i = 0; i < kDirections; ++i) {
      if (!pointing(directions_[i])) continue;
      state_ = i;
      steps_ = 0;
      elapsed_ = 0.0f;
      start_ = EventValue{directions_[0]->current().x - directions_[2]->current().x,
                          directions_[1]->current().x - directions_[3]->current().x, 0.0f, 0.0f};
      break;
    }
    return;
  }
  elapsed_ += frameTime;
  // The start direction has to match once more first, so a start at 1 needs 1, 2, 3 and then 0.
  if (pointing(directions_[(state_ + steps_) % kDirections])) ++steps_;
  if (steps_ > 3) {
    state_ = kTurned;
    copyValue(start_);
    setActive(true);
  } else if (elapsed_ > static_cast<float>(steps_) * period_ * 0.25f) {
    // With a period of 1, one match allows 0.25 seconds in all and two allow 0.5.
    state_ = -1;
  }
}

}  // namespace inp
