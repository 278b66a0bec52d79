#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>

#include "core/thread/thread_object.h"

namespace net::conx {

// A lock that knows its owner: taking it again on the owning thread is a
// fault of the caller, caught in debug builds, never a silent deadlock hunt.
class SystemLock {
 public:
  void lock() {
    std::uint32_t self = thread::ThreadObject::getCurrentThreadId();
    assert(owner_.load(std::memory_order_relaxed) != self && "the system lock is not re-entrant");
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
  }
  void unlock() {
    owner_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
  }
  // 0 when free.
  std::uint32_t owner() const { return owner_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::atomic<std::uint32_t> owner_{0};
};

}  // namespace net::conx
