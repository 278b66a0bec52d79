#include "core/thread/semaphore.h"

#include <chrono>
#include <thread>

namespace thread {

Semaphore::Semaphore(std::uint32_t maximum, std::uint32_t initial)
    : count_(initial < maximum ? initial : maximum), maximum_(maximum) {}

// A thread that took the count may end the semaphore's life while its
// releaser is still in the notify.
Semaphore::~Semaphore() {
  while (waking_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

// Under the lock.
bool Semaphore::take() {
  std::uint32_t now = count_.load(std::memory_order_relaxed);
  if (now == 0) return false;
  count_.store(now - 1, std::memory_order_relaxed);
  return true;
}

bool Semaphore::waitLocked(std::unique_lock<std::mutex>& lock, std::uint32_t ms, bool timed) {
  if (take()) return true;
  const std::uint64_t round = round_;
  ++waiters_;
  auto freed = [&] { return round_ != round || count_.load(std::memory_order_relaxed) > 0; };
  if (!timed) {
    wake_.wait(lock, freed);
  } else if (!wake_.wait_for(lock, std::chrono::milliseconds(ms), freed)) {
    --waiters_;
    return false;
  }
  // releaseWaiters has already taken this waiter off the count.
  if (round_ != round) return true;
  take();
  --waiters_;
  return true;
}

void Semaphore::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  waitLocked(lock, 0, false);
}

bool Semaphore::waitMs(std::uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return waitLocked(lock, ms, true);
}

bool Semaphore::tryWait() {
  if (count_.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return take();
}

// Wakes only when someone is blocked, and after letting the lock go: a woken
// waiter of higher priority runs at once, and would only block again on a
// lock its releaser still held.
bool Semaphore::release(std::uint32_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t now = count_.load(std::memory_order_relaxed);
    if (count > maximum_ - now) return false;
    count_.store(now + count, std::memory_order_relaxed);
    if (count == 0 || waiters_ == 0) return true;
    waking_.fetch_add(1, std::memory_order_relaxed);
  }
  if (count == 1)
    wake_.notify_one();
  else
    wake_.notify_all();
  waking_.fetch_sub(1, std::memory_order_release);
  return true;
}

std::uint32_t Semaphore::releaseWaiters() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint32_t woken = waiters_;
  if (woken == 0) return 0;
  waiters_ = 0;
  ++round_;
  wake_.notify_all();
  return woken;
}

std::uint32_t Semaphore::waiterCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiters_;
}

std::uint32_t Semaphore::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_.load(std::memory_order_relaxed);
}

}  // namespace thread
