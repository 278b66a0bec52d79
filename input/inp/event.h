#pragma once

#include <cstdint>

namespace inp {

class EVENT_GROUP;

struct alignas(16) EventValue {
  float x, y, z, w;
};

// An input event: an active flag and a value, recomputed at most once per
// frame. Leaf events read device channels, combinators read other events of
// the same group; every read of another event goes through refresh.
class EVENT {
 public:
  // Joins the group's first free slot; a full group leaves it out (it is then
  // refreshed only on demand and not deleted with the group).
  explicit EVENT(EVENT_GROUP* group);
  EVENT(const EVENT&) = delete;
  EVENT& operator=(const EVENT&) = delete;
  virtual ~EVENT();

  virtual void update(float frameTime, std::uint32_t stamp);

  // Updates the event when the group has moved on since its last update. An
  // event already being updated (a cycle) answers with its previous state.
  void refresh();
  const EventValue& value();
  float getValue();
  bool isActive() const { return active_; }
  // The state as it is, without a refresh.
  const EventValue& current() const { return value_; }
  EVENT_GROUP* getGroup() const { return group_; }
  bool isRegistered() const { return registered_; }

 protected:
  void clear();
  void setActive(bool active) { active_ = active; }
  void setXY(float x, float y) {
    value_.x = x;
    value_.y = y;
  }
  void copyValue(const EventValue& v) { value_ = v; }
  EventValue& mutableValue() { return value_; }

 private:
  friend class EVENT_GROUP;
  void runUpdate(float frameTime, std::uint32_t stamp);

  bool active_ = false;
  EventValue value_{};
  EVENT_GROUP* group_;
  std::uint32_t stamp_ = 0;
  bool updating_ = false;
  bool registered_ = false;
};

// Frees an event made by a builder when its group did not take it, so nothing
// is left that no one deletes; answers the event or null.
EVENT* keepIfRegistered(EVENT* event);

}  // namespace inp
