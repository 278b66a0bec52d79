#include "input/inp/event_combinators.h"

#include <cmath>

#include "core/mem/allocation.h"

namespace inp {

namespace {
constexpr float kNotValue = 8192.0f;

float stronger(float a, float b) { return std::fabs(a) > std::fabs(b) ? a : b; }
float weaker(float a, float b) { return std::fabs(a) < std::fabs(b) ? a : b; }

EVENT_OR* makeOr(EVENT_GROUP* group, EVENT* a, EVENT* b) {
  if (!a || !b) return nullptr;
  auto* e = new (MEM_NEW_IN(mem::getSystemDefaultPool())) EVENT_OR(group, a, b);
  return static_cast<EVENT_OR*>(keepIfRegistered(e));
}
}  // namespace

EVENT_OR::EVENT_OR(EVENT_GROUP* group, EVENT* a, EVENT* b) : EVENT(group), a_(a), b_(b) {}

void EVENT_OR::create(EVENT_GROUP* group, EVENT_OR** out, EVENT* a, EVENT* b, EVENT* c) {
  *out = makeOr(group, a, makeOr(group, b, c));
}

void makeEventOr4(EVENT_GROUP* group, EVENT_OR** out, EVENT* a, EVENT* b, EVENT* c, EVENT* d) {
  *out = makeOr(group, a, makeOr(group, b, makeOr(group, c, d)));
}

void EVENT_OR::update(float, std::uint32_t) {
  clear();
  a_->refresh();
  if (!a_->isActive()) {
    b_->refresh();
    if (!b_->isActive()) return;
  }
  const EventValue& a = a_->value();
  const EventValue& b = b_->value();
  setXY(stronger(a.x, b.x), stronger(a.y, b.y));
  setActive(true);
}

EVENT_AND::EVENT_AND(EVENT_GROUP* group, EVENT* a, EVENT* b) : EVENT(group), a_(a), b_(b) {}

void EVENT_AND::update(float, std::uint32_t) {
  clear();
  a_->refresh();
  if (!a_->isActive()) return;
  b_->refresh();
  if (!b_->isActive()) return;
  const EventValue& a = a_->current();
  const EventValue& b = b_->current();
  setXY(weaker(a.x, b.x), weaker(a.y, b.y));
  setActive(true);
}

EVENT_NOT::EVENT_NOT(EVENT_GROUP* group, EVENT* source) : EVENT(group), source_(source) {}

void EVENT_NOT::update(float, std::uint32_t) {
  setActive(true);
  setXY(kNotValue, kNotValue);
  source_->refresh();
  if (!source_->isActive()) return;
  const EventValue& s = source_->current();
  setXY(s.x > 0.0f ? 0.0f : kNotValue, s.y > 0.0f ? 0.0f : kNotValue);
  setActive(false);
}

EVENT_SINGLE_FRONT::EVENT_SINGLE_FRONT(EVENT_GROUP* group, EVENT* source) : EVENT(group), source_(source) {}

void EVENT_SINGLE_FRONT::update(float, std::uint32_t) {
  clear();
  source_->refresh();
  if (state_ == 0) {
    if (!source_->isActive()) return;
    state_ = 1;
    copyValue(source_->current());
    setActive(true);
  } else if (!source_->isActive()) {
    state_ = 0;
  }
}

EVENT_SINGLE_BACKSIDE::EVENT_SINGLE_BACKSIDE(EVENT_GROUP* group, EVENT* source) : EVENT(group), source_(source) {}

void EVENT_SINGLE_BACKSIDE::update(float, std::uint32_t) {
  clear();
  source_->refresh();
  if (state_ == 0) {
    if (!source_->isActive()) return;
    saved_ = source_->current();
    state_ = 1;
  } else if (!source_->isActive()) {
    copyValue(saved_);
    setActive(true);
    state_ = 0;
  }
}

EVENT_AUTOREPEAT::EVENT_AUTOREPEAT(EVENT_GROUP* group, EVENT* source) : EVENT(group), source_(source) {}

void EVENT_AUTOREPEAT::update(float frameTime, std::uint32_t) {
  source_->refresh();
  if (!source_->isActive()) {
    timer_ = -1.0f;
    clear();
    armed_ = true;
    return;
  }
  if (armed_) {
    copyValue(source_->current());
    setActive(true);
    timer_ = 0.0f;
    armed_ = false;
    return;
  }
  timer_ += frameTime;
  if (timer_ < delay_ || timer_ - delay_ < interval_) {
    clear();
    return;
  }
  copyValue(source_->current());
  setActive(true);
  timer_ -= interval_;
}

}  // namespace inp
