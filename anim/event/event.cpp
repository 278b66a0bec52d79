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

bool EventList::setEvent(std::uint32_t i, const char* name, float start, float end) {
  if (i >= count_) return false;
  char* copy = datacompile::copyString(name);
  auto* segment = static_cast<TimeSeg*>(datacompile::allocBlock(sizeof(TimeSeg)));
  if (!copy || !segment) {
    release(copy);
    release(segment);
    return false;
  }
  Event& e = events_[i];
  release(e.name);
  release(e.segments);
  *segment = TimeSeg{start, end};
  e.name = copy;
  e.segments = segment;
  e.segmentCount = 1;
  return true;
}

EventOwner::~EventOwner() { delete events_; }

void EventOwner::setEventList(EventList* list) {
  if (list == events_) return;
  delete events_;
  events_ = list;
}

}  // namespace anim
