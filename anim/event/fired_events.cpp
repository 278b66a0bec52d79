/*
 * Collects the hits of an evaluation in an array allocated once, which push fills in order and
 * contains searches by name.
 */
#include "anim/event/fired_events.h"

#include <cstring>
#include <new>

#include "anim/event/event.h"

namespace anim {

FiredEvents::FiredEvents(std::uint32_t capacity) {
  if (capacity == 0) return;
  hits_ = new (std::nothrow) Hit[capacity];
  if (hits_) capacity_ = capacity;
}

FiredEvents::~FiredEvents() { delete[] hits_; }

void FiredEvents::push(const Event* event, float offset) {
  if (count_ >= capacity_) return;
  hits_[count_++] = Hit{event, offset};
}

bool FiredEvents::contains(const char* name) const {
  for (std::uint32_t i = 0; i < count_; ++i) {
    // A hit without an event or name matches nothing, nor does a null name, so strcmp gets two
    // strings.
    const char* n = hits_[i].event ? hits_[i].event->name : nullptr;
    if (n && name && std::strcmp(n, name) == 0) return true;
  }
  return false;
}

}  // namespace anim
