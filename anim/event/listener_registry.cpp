/*
 * Turns the hits of successive evaluations into begin, continue and end calls on listeners.
 * dispatch compares the hits by name with the events kept from the last call, and notify passes
 * each result first to the listeners for everything, then to the group of that name. onEvent must
 * not add or remove listeners, because notify is iterating over the same vectors.
 */
#include "anim/event/listener_registry.h"

#include <algorithm>
#include <cstring>

#include "anim/event/event.h"
#include "anim/event/fired_events.h"

namespace anim {

namespace {

bool sameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

void erase(std::vector<EventListener*>& list, EventListener* listener) {
  list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

}  // namespace

void ListenerRegistry::addListener(EventListener* listener, const char* name) {
  if (!name) {
    all_.push_back(listener);
    return;
  }
  for (Group& g : groups_) {
    if (sameName(g.name, name)) {
      g.listeners.push_back(listener);
      return;
    }
  }
  // The group keeps the first caller's pointer, which must stay valid while the group has
  // listeners, even after that first one is removed.
  groups_.push_back(Group{name, {listener}});
}

void ListenerRegistry::removeListener(EventListener* listener, const char* name) {
  if (!name) erase(all_, listener);
  for (auto g = groups_.begin(); g != groups_.end();) {
    if (!name || sameName(g->name, name)) erase(g->listeners, listener);
    g = g->listeners.empty() ? groups_.erase(g) : g + 1;
  }
}

void ListenerRegistry::notify(const Event& event, EventListener::Phase phase) {
  for (EventListener* l : all_) l->onEvent(event, phase);
  for (Group& g : groups_) {
    if (sameName(g.name, event.name)) {
      for (EventListener* l : g.listeners) l->onEvent(event, phase);
      return;
    }
  }
}

// Events are kept by pointer, so they must live until the dispatch that ends them. A name hit
// twice in one call begins and then continues.
void ListenerRegistry::dispatch(const FiredEvents& fired) {
  for (std::uint32_t i = 0; i < activeCount_; ++i) active_[i].seen = false;
  for (std::uint32_t h = 0; h < fired.count(); ++h) {
    const Event& e = *fired[h].event;
    Active* found = nullptr;
    for (std::uint32_t i = 0; i < activeCount_ && !found; ++i)
      if (sameName(active_[i].event->name, e.name)) found = &active_[i];
    if (found) {
      found->seen = true;
      notify(e, EventListener::kContinued);
      continue;
    }
    if (activeCount_ < kActiveCapacity) active_[activeCount_++] = Active{&e, true};
    notify(e, EventListener::kBegan);
  }
  for (std::uint32_t i = 0; i < activeCount_; ++i)
    if (!active_[i].seen) notify(*active_[i].event, EventListener::kEnded);
  for (std::uint32_t i = 0; i < activeCount_;) {
    if (active_[i].seen) {
      ++i;
    } else {
      // The last entry fills the gap and i stays put, so that the moved entry is checked too.
      active_[i] = active_[--activeCount_];
    }
  }
}

}  // namespace anim
