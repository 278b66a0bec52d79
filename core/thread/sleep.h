#pragma once

#include <cstdint>

namespace thread {

// Sleeps at least the given time; 0 gives up the rest of the time slice.
void sleepMs(std::uint32_t ms);
// Sleeps whole milliseconds: below one millisecond it only yields.
void sleepUs(std::uint64_t us);

namespace detail {

std::uint32_t sleepUsToMs(std::uint64_t us);

}  // namespace detail

}  // namespace thread
