#pragma once

#include <cstdint>
#include <mutex>

#include "core/thread/semaphore.h"

namespace net::conx {

// The worker's pending events, oldest first, with one count a queued event
// on the semaphore. Ordinary events fill at most kCapacity places and a
// further one is lost; one more place is kept for the shutdown, which must
// never be lost.
class EventQueue {
 public:
  static constexpr std::uint32_t kCapacity = 16;

  explicit EventQueue(std::int32_t shutdownEvent) : shutdownEvent_(shutdownEvent) {}

  // False when the event was lost.
  bool post(std::int32_t event);
  // Posts unless the same event is queued already; true when it is queued.
  bool postOnce(std::int32_t event);
  // Waits without limit for the oldest event and takes it.
  std::int32_t wait();
  // Waits up to `ms` for an event and leaves it queued; false on time-out.
  bool pause(std::uint32_t ms);
  std::uint32_t count() const;

 private:
  bool postLocked(std::int32_t event);

  const std::int32_t shutdownEvent_;
  thread::Semaphore semaphore_{kCapacity + 1, 0};
  mutable std::mutex lock_;
  std::uint32_t count_ = 0;
  std::int32_t events_[kCapacity + 1] = {};
};

}  // namespace net::conx
