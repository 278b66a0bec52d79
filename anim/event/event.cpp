/*
 * Builds, edits and frees lists of timed events, and lets each owner's list go in the way its
 * flags ask. A list is either a set of separate pool blocks or one block with the events, segments
 * and names packed behind the list itself. blockBytes_ tells the two apart, 0 meaning separate
 * blocks, and setEvent can mix them by giving an event of a packed list parts outside the block.
 */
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

std::size_t EventList::bytesFor(const Entry* entries, std::uint32_t count) {
  // List, events and segments are packed without padding, so each must end where the next may
  // start; names need no alignment and come last. With 8-byte pointers, two events named a and bc
  // with one segment each take 16 + 64 + 16 + 2 + 3 = 101 bytes.
  static_assert(sizeof(EventList) % alignof(Event) == 0 && sizeof(Event) % alignof(TimeSeg) == 0);
  std::size_t bytes = sizeof(EventList) + std::size_t{count} * sizeof(Event);
  for (std::uint32_t i = 0; i < count; ++i)
    bytes += std::size_t{entries[i].segmentCount} * sizeof(TimeSeg) + std::strlen(entries[i].name) + 1;
  return bytes;
}

EventList* EventList::create(const Entry* entries, std::uint32_t count) {
  void* block = ::operator new(bytesFor(entries, count), std::nothrow);
  return block ? createAt(block, entries, count) : nullptr;
}

EventList* EventList::createAt(void* at, const Entry* entries, std::uint32_t count) {
  auto* list = new (at) EventList();
  auto* events = reinterpret_cast<Event*>(list + 1);
  auto* segments = reinterpret_cast<TimeSeg*>(events + count);
  // A first run over the segment counts finds where the text starts; the pointer then goes back to
  // the first segment.
  for (std::uint32_t i = 0; i < count; ++i) segments += entries[i].segmentCount;
  auto* text = reinterpret_cast<char*>(segments);
  segments = reinterpret_cast<TimeSeg*>(events + count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Event* e = new (&events[i]) Event();
    // Copied up to its end in one pass: names are a few letters, measured already by bytesFor.
    e->name = text;
    for (const char* from = entries[i].name; (*text++ = *from++);) {
    }
    e->segmentCount = entries[i].segmentCount;
    e->segments = entries[i].segmentCount ? segments : nullptr;
    for (std::uint32_t k = 0; k < entries[i].segmentCount; ++k) *segments++ = entries[i].segments[k];
  }
  list->blockBytes_ = static_cast<std::uint32_t>(text - static_cast<char*>(at));
  list->events_ = count ? events : nullptr;
  list->count_ = count;
  return list;
}

EventList::~EventList() {
  if (blockBytes_ && !(blockBytes_ & kPartsOutside)) return;
  for (std::uint32_t i = count_; i-- > 0;) {
    if (!inBlock(events_[i].name)) release(events_[i].name);
    if (!inBlock(events_[i].segments)) release(events_[i].segments);
  }
  if (!inBlock(events_)) release(events_);
}

bool EventList::setEvent(std::uint32_t i, const char* name, const TimeSeg* segments, std::uint32_t count) {
  if (i >= count_) return false;
  // Both copies are made before anything is released, so a refusal leaves the event as it was, and
  // the arguments may point into the event's own name or segments.
  char* copy = datacompile::copyString(name);
  TimeSeg* copies = count ? static_cast<TimeSeg*>(datacompile::allocZeroed(count, sizeof(TimeSeg))) : nullptr;
  if (!copy || (count && !copies)) {
    release(copy);
    release(copies);
    return false;
  }
  for (std::uint32_t k = 0; k < count; ++k) copies[k] = segments[k];
  Event& e = events_[i];
  // From here on the destructor has to walk the parts. inBlock masks the flag out, so a block of
  // 101 bytes keeps its bounds.
  if (blockBytes_) blockBytes_ |= kPartsOutside;
  if (!inBlock(e.name)) release(e.name);
  if (!inBlock(e.segments)) release(e.segments);
  e.name = copy;
  e.segments = copies;
  e.segmentCount = count;
  return true;
}

EventOwner::~EventOwner() { dropList(); }

// Leaves events_ and the flags as they are: a caller that keeps the owner in use must overwrite
// both, and only after this has read the flags.
void EventOwner::dropList() {
  if (flags_ & kSharedList) return;
  if (flags_ & kListInBlock) {
    if (events_) events_->~EventList();
  } else {
    delete events_;
  }
}

void EventOwner::setEventList(EventList* list) {
  if (list == events_) return;
  dropList();
  events_ = list;
  flags_ &= ~(kSharedList | kListInBlock);
}

void EventOwner::shareEventList(const EventList* list) {
  if (list != events_) dropList();
  events_ = const_cast<EventList*>(list);
  flags_ = (flags_ & ~kListInBlock) | kSharedList;
}

void EventOwner::keepListInBlock(EventList* list) {
  if (list != events_) dropList();
  events_ = list;
  flags_ = (flags_ & ~kSharedList) | kListInBlock;
}

}  // namespace anim
