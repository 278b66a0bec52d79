#include "anim/event/event.h"

#include <cstring>
#include <new>

#include "datacompile/block/block.h"

namespace anim {

namespace {
void release(void* block) {
  if (block) datacompile::freeBlock(block);
}
}  // namespace

EventList::EventList(std::uint32_t count) {
  if (count == 0) return;
  void* block = datacompile::allocZeroed(count, sizeof(Event));
  if (!block) return;
  events_ = static_cast<Event*>(block);
  for (std::uint32_t i = 0; i < count; ++i) new (&events_[i]) Event();
  count_ = count;
}

EventList::~EventList() {
  for (std::uint32_t i = count_; i-- > 0;) {
    release(events_[i].name);
    release(events_[i].segments);
  }
  release(events_);
}

bool EventList::setEvent(std::uint32_t i, const char* name, const TimeSeg* segments, std::uint32_t count) {
  if (i >= count_) return false;
  char* copy = datacompile::copyString(name);
  TimeSeg* copies = count ? static_cast<TimeSeg*>(datacompile::allocZeroed(count, sizeof(TimeSeg))) : nullptr;
  if (!copy || (count && !copies)) {
    release(copy);
    release(copies);
    return false;
  }
  for (std::uint32_t k = 0; k < count; ++k) copies[k] = segments[k];
  Event& e = events_[i];
  release(e.name);
  release(e.segments);
  e.name = copy;
  e.segments = copies;
  e.segmentCount = count;
  return true;
}

EventOwner::~EventOwner() {
  if (!(flags_ & kSharedList)) delete events_;
}

void EventOwner::setEventList(EventList* list) {
  if (list == events_) return;
  if (!(flags_ & kSharedList)) delete events_;
  events_ = list;
  flags_ &= ~kSharedList;
}

void EventOwner::shareEventList(const EventList* list) {
  if (list != events_ && !(flags_ & kSharedList)) delete events_;
  events_ = const_cast<EventList*>(list);
  flags_ |= kSharedList;
}

}  // namespace anim
