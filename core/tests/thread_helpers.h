#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "core/thread/sleep.h"
#include "core/thread/thread_object.h"

namespace testing_threads {

// A thread object whose body is a function.
class FnThread : public thread::ThreadObject {
 public:
  explicit FnThread(std::function<void()> fn, const char* name = "test",
                    thread::ThreadSettings settings = {thread::Priority::current(), thread::StackSize::systemDefault()})
      : ThreadObject(settings, name), fn_(std::move(fn)) {}
  ~FnThread() override { join(); }

 protected:
  void run() override { fn_(); }

 private:
  std::function<void()> fn_;
};

inline constexpr std::uint32_t kWaitLimitMs = 10000;

// Waits for a condition another thread brings about; false when it did not
// come within the limit, so that a fault fails its assertion instead of
// hanging the test until CTest's time-out.
template <typename Condition>
[[nodiscard]] bool waitUntil(Condition condition, std::uint32_t limitMs = kWaitLimitMs) {
  for (std::uint32_t waited = 0; !condition(); ++waited) {
    if (waited >= limitMs) return false;
    thread::sleepMs(1);
  }
  return true;
}

}  // namespace testing_threads
