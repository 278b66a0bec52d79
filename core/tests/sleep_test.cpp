#include "core/thread/sleep.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SleepTest, MicrosecondsBecomeWholeMilliseconds) {
  struct Case {
    std::uint64_t us;
    std::uint32_t ms;
  };
  const Case cases[] = {
      {0, 0}, {999, 0}, {1000, 1}, {1999, 1}, {250000, 250}, {UINT64_MAX, UINT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(thread::detail::sleepUsToMs(c.us), c.ms) << c.us;
}

TEST(SleepTest, ZeroAndSubMillisecondSleepsReturn) {
  thread::sleepMs(0);
  thread::sleepUs(999);
  thread::sleepMs(1);
}

}  // namespace
