#include "fs/async/semaphore.h"

#include <chrono>

namespace fs::async::detail {

void Semaphore::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return count_ > 0; });
  --count_;
}

bool Semaphore::waitMs(std::uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // steady_clock is the monotonic clock.
  if (!wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return count_ > 0; })) return false;
  --count_;
  return true;
}

bool Semaphore::release(std::uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count > maximum_ - count_) return false;
  count_ += count;
  // Notified under the lock: a waiter that wakes may destroy the semaphore at once.
  wake_.notify_all();
  return true;
}

}  // namespace fs::async::detail
