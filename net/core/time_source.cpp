/*
 * Keeps the clock function in one atomic pointer that is never null, so timeUs can call it
 * unchecked.
 */
#include "net/core/time_source.h"

#include <atomic>

#include "core/timer/clock.h"

namespace net::core {

namespace {
std::atomic<TimeSource> gSource{&timer::getTimeUs};
}

std::uint64_t timeUs() { return gSource.load(std::memory_order_relaxed)(); }

void setTimeSource(TimeSource source) { gSource.store(source ? source : &timer::getTimeUs, std::memory_order_relaxed); }

}  // namespace net::core
