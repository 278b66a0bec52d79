#pragma once

#include <atomic>

#include "core/thread/thread_object.h"

namespace net::core::drivers {

// Every socket thread: above normal (a hint), the executable's default stack.
inline constexpr thread::ThreadSettings socketThreadSettings{thread::Priority(1), thread::StackSize::systemDefault()};

// A thread that runs one member function of its owner, which loops until
// stopping() answers true. Deleting it asks it to stop and waits for it; the
// owner wakes whatever the loop waits on first.
template <typename Owner>
class AsyncTaskPerfomer : public thread::ThreadObject {
 public:
  using Task = void (Owner::*)(const AsyncTaskPerfomer& self);

  AsyncTaskPerfomer(Owner* owner, Task task, const char* name, thread::ThreadSettings settings = socketThreadSettings)
      : ThreadObject(settings, name), owner_(owner), task_(task) {}
  ~AsyncTaskPerfomer() override {
    requestStop();
    join();
  }

  void requestStop() { stop_.store(true, std::memory_order_release); }
  bool stopping() const { return stop_.load(std::memory_order_acquire); }

 protected:
  void run() override { (owner_->*task_)(*this); }

 private:
  Owner* owner_;
  Task task_;
  std::atomic<bool> stop_{false};
};

}  // namespace net::core::drivers
