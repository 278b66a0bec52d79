/*
 * Ages timed entries and deletes each one whose time has run out together with its primitive,
 * under a recursive lock.
 */
#include "gfx/ornd/primitive_live.h"

namespace ornd {

namespace {
DummyHolder<PrimitiveLive> gDummy;
}

PrimitiveLive* PrimitiveLive::dummy() { return gDummy.dummy; }

TimedList::~TimedList() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  while (PrimitiveLive* entry = list_.head()) {
    list_.remove(entry);
    deletePrimitive(entry);
  }
}

void TimedList::append(PrimitiveLive* entry) {
  if (!entry || entry->isStatic()) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  list_.pushBack(entry);
}

void TimedList::age(float dt, std::uint32_t mask) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (PrimitiveLive* entry = list_.head(); entry;) {
    // Read before the entry can be deleted below. With a time of 0.5 and steps of 0.5, an entry
    // goes to 0, then to -0.5, and is deleted by the third call.
    PrimitiveLive* next = entry->nextItem();
    if ((entry->flags & mask) == 0) {
      if (entry->timeToLive < 0.0f) {
        list_.remove(entry);
        deletePrimitive(entry);
      } else {
        entry->timeToLive -= dt;
      }
    }
    entry = next;
  }
}

std::uint32_t TimedList::size() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return list_.count();
}

}  // namespace ornd
