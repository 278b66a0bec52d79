/*
 * Sleeps on the monotonic clock, with microseconds cut to whole milliseconds first.
 */
#include "core/thread/sleep.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

namespace thread {

namespace detail {

std::uint32_t sleepUsToMs(std::uint64_t us) {
  std::uint64_t ms = us / 1000;
  // Clamped, since a plain cast would turn a huge wait into a short one.
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

}  // namespace detail

void sleepMs(std::uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal leaves the unslept time in left, so the loop resumes with the remainder.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

void sleepUs(std::uint64_t us) { sleepMs(detail::sleepUsToMs(us)); }

}  // namespace thread
