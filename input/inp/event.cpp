#include "input/inp/event.h"

#include "core/mem/allocation.h"
#include "input/inp/event_group.h"

namespace inp {

EVENT::EVENT(EVENT_GROUP* group) : group_(group) { registered_ = group_ && group_->Add(this); }

EVENT::~EVENT() {
  if (registered_ && group_) group_->Remove(this);
}

void EVENT::update(float, std::uint32_t) {}

void EVENT::runUpdate(float frameTime, std::uint32_t stamp) {
  stamp_ = stamp;
  updating_ = true;
  update(frameTime, stamp);
  updating_ = false;
}

void EVENT::refresh() {
  if (updating_ || !group_ || stamp_ == group_->getStamp()) return;
  runUpdate(group_->getFrameTime(), group_->getStamp());
}

const EventValue& EVENT::value() {
  refresh();
  return value_;
}

float EVENT::getValue() {
  refresh();
  return value_.x;
}

void EVENT::clear() {
  active_ = false;
  value_.x = value_.y = 0.0f;
}

EVENT* keepIfRegistered(EVENT* event) {
  if (!event || event->isRegistered()) return event;
  mem::deleteFromPool(event, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  return nullptr;
}

}  // namespace inp
