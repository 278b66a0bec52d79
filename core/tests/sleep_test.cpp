/*
 * Checks that sleep times in microseconds are cut to whole milliseconds, and that a sleep does not
 * end before that time.
 */
#include "core/thread/sleep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

TEST(SleepTest, MicrosecondsBecomeWholeMilliseconds) {
  struct Case {
    std::uint64_t us;
    std::uint32_t ms;
  };
  // Fractions are dropped, so 1999 gives 1. The largest input is held at the 32-bit maximum
  // instead of wrapping.
  const Case cases[] = {
      {0, 0}, {999, 0}, {1000, 1}, {1999, 1}, {250000, 250}, {UINT64_MAX, UINT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(thread::detail::sleepUsToMs(c.us), c.ms) << c.us;
}

// Only lower bounds: a sleep may last longer on a busy machine, never shorter.
TEST(SleepTest, SleepsLastAtLeastTheirWholeMilliseconds) {
  using Clock = std::chrono::steady_clock;
  const struct {
    std::uint32_t ms;
    std::uint64_t us;
  } cases[] = {{2, 0}, {0, 2500}, {0, 0}, {0, 999}};
  for (const auto& c : cases) {
    auto start = Clock::now();
    if (c.us)
      thread::sleepUs(c.us);
    else
      thread::sleepMs(c.ms);
    auto lasted = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    // For 2500 us the bound is 2 ms, so 2000 us; for 999 us it is 0.
    std::uint64_t atLeast = c.us ? thread::detail::sleepUsToMs(c.us) * 1000u : c.ms * 1000u;
    EXPECT_GE(static_cast<std::uint64_t>(lasted), atLeast) << c.ms << " ms / " << c.us << " us";
  }
}

}  // namespace
