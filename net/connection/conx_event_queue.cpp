/*
 * Keeps pending events in a small array under a lock, with a semaphore that posters raise and the
 * worker waits on.
 */
#include "net/connection/conx_event_queue.h"

#include <algorithm>

namespace net::conx {

bool EventQueue::postLocked(std::int32_t event) {
  // With 16 events queued an ordinary one is turned away, while the shutdown still gets the
  // seventeenth place.
  std::uint32_t room = event == shutdownEvent_ ? kCapacity + 1 : kCapacity;
  if (count_ >= room) return false;
  events_[count_++] = event;
  semaphore_.release();
  return true;
}

bool EventQueue::post(std::int32_t event) {
  std::lock_guard guard(lock_);
  return postLocked(event);
}

bool EventQueue::postOnce(std::int32_t event) {
  std::lock_guard guard(lock_);
  if (std::find(events_, events_ + count_, event) != events_ + count_) return true;
  return postLocked(event);
}

std::int32_t EventQueue::wait() {
  semaphore_.wait();
  std::lock_guard guard(lock_);
  std::int32_t event = events_[0];
  std::copy(events_ + 1, events_ + count_, events_);
  --count_;
  return event;
}

bool EventQueue::pause(std::uint32_t ms) {
  // Takes a count and gives it back, so the next wait still finds the event.
  if (!semaphore_.waitMs(ms)) return false;
  semaphore_.release();
  return true;
}

std::uint32_t EventQueue::count() const {
  std::lock_guard guard(lock_);
  return count_;
}

}  // namespace net::conx
