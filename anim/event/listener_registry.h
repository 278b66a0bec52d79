#pragma once

#include <cstdint>
#include <vector>

namespace anim {

struct Event;
class FiredEvents;

// Told when an event begins, goes on and ends across evaluations.
class EventListener {
 public:
  enum Phase : std::uint32_t { kBegan = 0, kContinued = 1, kEnded = 2 };
  virtual ~EventListener() = default;
  virtual void onEvent(const Event& event, Phase phase) = 0;
};

// A network's listeners: those for every event and those for events of one
// name, and the events raised in the last dispatch.
class ListenerRegistry {
 public:
  static constexpr std::uint32_t kActiveCapacity = 32;

  // name is kept, not copied; null listens to every event.
  void addListener(EventListener* listener, const char* name);
  // From the group of name (dropping it when it empties), or with a null
  // name from the all-events list and every group.
  void removeListener(EventListener* listener, const char* name);
  void dispatch(const FiredEvents& fired);

  std::uint32_t activeCount() const { return activeCount_; }

 private:
  struct Group {
    const char* name;
    std::vector<EventListener*> listeners;
  };
  struct Active {
    const Event* event;
    bool seen;
  };

  void notify(const Event& event, EventListener::Phase phase);

  std::vector<EventListener*> all_;
  std::vector<Group> groups_;
  Active active_[kActiveCapacity] = {};
  std::uint32_t activeCount_ = 0;
};

}  // namespace anim
