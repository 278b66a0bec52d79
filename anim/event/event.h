#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"

namespace anim {
class FiredEvents;
}

// The timed events that clips, clip nodes, states and null nodes carry: named
// marks or spans on their owner's time line. Loaded lists live in place in
// their image; lists built at run time own their events, names and segments.
namespace anim {

// A span in the owner's time; a point event has start == end.
struct TimeSeg {
  static constexpr const char* kRttiName = "anim::TimeSeg";
  template <typename F>
  static void fields(F& f) {
    f(&TimeSeg::start, &TimeSeg::end);
  }
  float start = 0;
  float end = 0;
};

// What compiled data may attach to an event; the animation code only carries it.
class UserData {
 public:
  static constexpr const char* kRttiName = "anim::UserData";
  template <typename F>
  static void fields(F& f) {
    f();
  }
  UserData() = default;
  explicit UserData(const datacompile::FieldVisitor&) {}
  virtual ~UserData() = default;
};

struct Event {
  static constexpr const char* kRttiName = "anim::Event";
  template <typename F>
  static void fields(F& f) {
    f(&Event::name, &Event::segmentCount, datacompile::counted(&Event::segments, &Event::segmentCount),
      &Event::userData);
  }
  char* name = nullptr;
  std::uint32_t segmentCount = 0;
  TimeSeg* segments = nullptr;
  UserData* userData = nullptr;
};

class EventList {
 public:
  static constexpr const char* kRttiName = "anim::EventList";
  template <typename F>
  static void fields(F& f) {
    f(&EventList::count_, datacompile::counted(&EventList::events_, &EventList::count_));
  }

  // count events without names, segments or user data, for the caller to fill.
  // A list the pool refuses has no events.
  explicit EventList(std::uint32_t count);
  // One event of a list made whole.
  struct Entry {
    const char* name;
    const TimeSeg* segments;
    std::uint32_t segmentCount;
  };
  // A list of copies of the entries whose events, names and segments lie in
  // the list's own block, sized up front: one allocation instead of two and
  // two an event. Deleted like any list; null when the pool refuses.
  static EventList* create(const Entry* entries, std::uint32_t count);
  // The same in memory the caller gives, of bytesFor bytes and aligned for a
  // list: an owner's own block (EventOwner::keepListInBlock).
  static std::size_t bytesFor(const Entry* entries, std::uint32_t count);
  static EventList* createAt(void* at, const Entry* entries, std::uint32_t count);
  // Frees every event's name and segments, the last event first.
  ~EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  std::uint32_t count() const { return count_; }
  Event* event(std::uint32_t i) { return i < count_ ? &events_[i] : nullptr; }
  const Event* event(std::uint32_t i) const { return i < count_ ? &events_[i] : nullptr; }

  // Gives event i a copy of name and of count segments; false when the index
  // is out of range or the pool refuses.
  bool setEvent(std::uint32_t i, const char* name, const TimeSeg* segments, std::uint32_t count);

 private:
  EventList() = default;
  // Whether a name, segment or event array lies in this list's own block,
  // and so goes with it.
  bool inBlock(const void* p) const {
    const auto* at = static_cast<const unsigned char*>(p);
    const auto* self = reinterpret_cast<const unsigned char*>(this);
    return at >= self && at < self + (blockBytes_ & ~kPartsOutside);
  }
  // Set in blockBytes_ once a part of a list made whole has been replaced by
  // a block of its own; until then its destruction has nothing to free.
  static constexpr std::uint32_t kPartsOutside = 0x80000000u;

  std::uint32_t count_ = 0;
  // Not a record field: it lies in the padding before events_, 0 in loaded
  // data and in lists whose parts are blocks of their own.
  std::uint32_t blockBytes_ = 0;
  Event* events_ = nullptr;
};

class EventOwner {
 public:
  static constexpr const char* kRttiName = "anim::EventOwner";
  template <typename F>
  static void fields(F& f) {
    f(&EventOwner::events_, &EventOwner::flags_);
  }

  EventOwner() = default;
  explicit EventOwner(EventList* list) : events_(list) {}
  explicit EventOwner(const datacompile::FieldVisitor&) {}
  virtual void compiledDataHook(void*, void*) {}
  virtual ~EventOwner();
  EventOwner(const EventOwner&) = delete;
  EventOwner& operator=(const EventOwner&) = delete;

  // Deletes the current list and takes this one.
  void setEventList(EventList* list);
  // Points at a list someone else owns (a copy's source), never deleted here.
  void shareEventList(const EventList* list);
  // Takes a list made with EventList::createAt in the owner's own block: it
  // is destroyed with the owner, never deleted.
  void keepListInBlock(EventList* list);
  const EventList* eventList() const { return events_; }
  std::uint32_t eventFlags() const { return flags_; }

  // Bits of the step flags.
  static constexpr std::uint32_t kBackwards = 1;
  static constexpr std::uint32_t kLoop = 2;
  // Events closer than this to a boundary count as on it.
  static constexpr float kTolerance = 0.0001f;

  // Appends a hit for every segment the step crosses. start and end bound
  // the active range; time is the new position relative to start, not
  // wrapped; step is the distance moved.
  void raiseEvents(FiredEvents& fired, float start, float end, float time, float step, std::uint32_t flags) const;
  // The step that reaches the end of the normalised range (its start when
  // backwards): what a state raises as a transition leaves it.
  void raiseEndEvents(FiredEvents& fired, std::uint32_t flags) const;
  // Every event with a segment covering the normalised range whole, offset 0.
  void raiseWholeSpanEvents(FiredEvents& fired) const;
  // The step just before the normalised range, asked once in the owner's
  // life: it selects only segments that end before 0, so nothing today.
  void raiseStartEventsOnce(FiredEvents& fired);

 private:
  // Set once the start request was made.
  static constexpr std::uint32_t kStartRaised = 1;
  static constexpr std::uint32_t kSharedList = 2;
  static constexpr std::uint32_t kListInBlock = 4;
  // Lets the current list go as its kind asks.
  void dropList();

  EventList* events_ = nullptr;
  std::uint32_t flags_ = 0;
};

// A T that keeps count events in its own block, behind itself, made from
// args; without events a T of its own.
template <typename T, typename... Args>
T* createWithEvents(const EventList::Entry* events, std::uint32_t count, Args&&... args) {
  if (!count) return new T(std::forward<Args>(args)...);
  constexpr std::size_t at = (sizeof(T) + alignof(EventList) - 1) / alignof(EventList) * alignof(EventList);
  void* block = ::operator new(at + EventList::bytesFor(events, count));
  T* owner = new (block) T(std::forward<Args>(args)...);
  owner->keepListInBlock(EventList::createAt(static_cast<char*>(block) + at, events, count));
  return owner;
}

}  // namespace anim
