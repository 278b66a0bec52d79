#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace thread {

// Counting semaphore with a maximum count. A blocked caller counts as an
// announced waiter until a count or releaseWaiters lets it go, so
// releaseWaiters wakes exactly the threads blocked when it is called.
class Semaphore {
 public:
  explicit Semaphore(std::uint32_t maximum, std::uint32_t initial = 0);
  // Waits for a release that is still waking a waiter.
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void wait();
  // False when the time ran out (measured on the monotonic clock).
  bool waitMs(std::uint32_t ms);
  // Takes a count when one is free, without waiting. While none is, it looks
  // without the lock, so a thread that polls never holds up a release.
  bool tryWait();

  // Fails and changes nothing when the count would pass the maximum.
  bool release(std::uint32_t count = 1);
  // Wakes every announced waiter; returns how many were woken.
  std::uint32_t releaseWaiters();

  std::uint32_t waiterCount() const;
  std::uint32_t count() const;
  std::uint32_t maximum() const { return maximum_; }

 private:
  // Each releaseWaiters starts a new round; a waiter of an earlier round is free.
  bool waitLocked(std::unique_lock<std::mutex>& lock, std::uint32_t ms, bool timed);
  bool take();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t round_ = 0;
  // Changed under the lock only; read without it by tryWait's first look.
  std::atomic<std::uint32_t> count_;
  std::uint32_t waiters_ = 0;
  // Releases that have let the lock go and still wake a waiter.
  std::atomic<std::uint32_t> waking_{0};
  const std::uint32_t maximum_;
};

}  // namespace thread
