#pragma once

#include <cstdint>

namespace anim {

struct Event;

// The events one evaluation raised, in the order the tree raised them. The
// capacity is fixed by the creator; a hit that finds the list full is dropped.
class FiredEvents {
 public:
  struct Hit {
    const Event* event;
    float offset;  // from the start of the step to the start of the segment, 0 when it had begun
  };

  // A list the pool refuses has capacity 0 and drops every hit.
  explicit FiredEvents(std::uint32_t capacity);
  ~FiredEvents();
  FiredEvents(const FiredEvents&) = delete;
  FiredEvents& operator=(const FiredEvents&) = delete;

  void push(const Event* event, float offset);
  // Whether a hit's event is named exactly name.
  bool contains(const char* name) const;
  void clear() { count_ = 0; }

  std::uint32_t count() const { return count_; }
  std::uint32_t capacity() const { return capacity_; }
  const Hit& operator[](std::uint32_t i) const { return hits_[i]; }

 private:
  Hit* hits_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace anim
