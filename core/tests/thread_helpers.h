#pragma once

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

// Waits for a condition another thread brings about; the test's time-out bounds it.
template <typename Condition>
void waitUntil(Condition condition) {
  while (!condition()) thread::sleepMs(1);
}

}  // namespace testing_threads
