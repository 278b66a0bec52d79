#pragma once

#include <cstdint>

namespace thread {

// Thread priorities keep the engine's own scale: 0 normal, 2 highest, 15 time
// critical, negative below normal. Linux has per-thread nice values instead;
// the mapping is best effort and a refusal is never an error.
class Priority {
 public:
  constexpr explicit Priority(std::int64_t value) : value_(value) {}

  static Priority current();
  static constexpr Priority highest() { return Priority(2); }
  // Sits between two priorities, truncated towards zero.
  static constexpr Priority midpoint(Priority a, Priority b) {
    return Priority(static_cast<std::int64_t>((static_cast<__int128>(a.value_) + b.value_) / 2));
  }

  constexpr std::int64_t value() const { return value_; }

 private:
  std::int64_t value_;
};

class StackSize {
 public:
  constexpr explicit StackSize(std::uint64_t bytes) : bytes_(bytes) {}
  // The process's default thread stack.
  static constexpr StackSize systemDefault() { return StackSize(0); }

  constexpr std::uint64_t bytes() const { return bytes_; }

 private:
  std::uint64_t bytes_;
};

struct ThreadSettings {
  constexpr ThreadSettings(Priority p, StackSize s) : priority(p), stackSize(s) {}

  Priority priority;
  StackSize stackSize;
};

namespace detail {

// The nice value that stands for a priority, and back.
int niceForPriority(std::int32_t priority);
std::int32_t priorityForNice(int nice);

}  // namespace detail

}  // namespace thread
