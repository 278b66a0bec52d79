#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace fs::async::detail {

// Counting semaphore with a maximum: a release past it fails and changes nothing.
// Waits are timed on the monotonic clock.
class Semaphore {
 public:
  explicit Semaphore(std::uint32_t maximum, std::uint32_t initial = 0) : count_(initial), maximum_(maximum) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void wait();
  // False when the time ran out.
  bool waitMs(std::uint32_t ms);
  bool release(std::uint32_t count = 1);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint32_t count_;
  const std::uint32_t maximum_;
};

}  // namespace fs::async::detail
