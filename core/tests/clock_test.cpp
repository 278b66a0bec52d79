/*
 * Drives timer::detail::Clock in two ways: through initialize, which picks a time source from
 * --timer arguments, and through begin, which takes a fake source whose reading the test sets. The
 * two callbacks, testArg and readFake, carry no state of their own, so the globals gArgs and
 * gReading feed them and must be set before the clock asks. Expected values rest on the clock's
 * base, the first reading with its low 16 bits cleared, from which later ticks are counted. The
 * final test goes through the free functions of the timer namespace instead.
 */
#include "core/timer/clock.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/capture_output.h"

namespace {

using timer::detail::Clock;
using timer::detail::Source;

// The arguments a test hands to Clock::initialize.
std::vector<const char*> gArgs;
// An index at or past the end yields null, so a lookup never runs off the vector.
const char* testArg(std::uint32_t index) { return index < gArgs.size() ? gArgs[index] : nullptr; }

// The capture has to end before printed is filled, since the text is read back from the temporary
// file in finish. It also puts stderr back before any expectation reports there.
bool initializeWith(Clock& clock, std::vector<const char*> args, std::string* printed = nullptr) {
  gArgs = std::move(args);
  testing_output::StderrCapture capture;
  bool ok = clock.initialize(testArg);
  std::string out = capture.finish();
  if (printed) *printed = out;
  return ok;
}

// A source whose reading the test sets.
std::uint64_t gReading = 0;
std::uint64_t readFake() { return gReading; }
// The fields are the reading function, the ticks per second and the mask of valid bits. This one
// wraps at 32 bits like a millisecond counter, the next uses all 64 bits at nanosecond rate.
constexpr Source kFake32{&readFake, 1000, 0xFFFFFFFFu};
constexpr Source kFake64{&readFake, 1000000000, ~std::uint64_t{0}};

const char kHelp[] =
    "\n"
    "--timer attribute has invalid value\n"
    "Supported values are:\n"
    " * mm - multimedia (default) - reliable, but low-resolution timer (1/1000 sec)\n"
    " * qpc - usage of QueryPerformanceCounter function. May give bad results on "
    "multi-core/power-saving/virtual processors\n"
    " * rqpc - Restricted (by AffinityMask) QueryPerformanceCounter. Should be more reliable than 'qpc', "
    "but much slower. And still less reliable than 'mm'\n"
    "\n";

// The frequency reveals the choice: 1000 for mm, 1000000000 for qpc and rqpc. In the last row
// neither spelling matches --timer= exactly, so the default stays.
TEST(ClockTest, ChoosesTheSourceFromTheLastTimerArgument) {
  struct Case {
    std::vector<const char*> args;
    std::uint64_t frequency;
  };
  const Case cases[] = {
      {{"game"}, 1000},
      {{"game", "--timer=mm"}, 1000},
      {{"game", "--timer=qpc"}, 1000000000},
      {{"game", "--timer=rqpc"}, 1000000000},
      {{"game", "--timer=qpc", "-dev", "--timer=mm"}, 1000},
      {{"game", "--timer=mm", "--timer=rqpc"}, 1000000000},
      {{"game", "-timer=qpc", "--timerx=qpc"}, 1000},
  };
  for (const Case& c : cases) {
    Clock clock;
    std::string printed;
    EXPECT_TRUE(initializeWith(clock, c.args, &printed)) << c.args.back();
    EXPECT_EQ(clock.frequency(), c.frequency) << c.args.back();
    EXPECT_EQ(printed, "");
  }
}

// Values must match in full and in case, so an empty value and a trailing space fail too. Base 0
// shows that the clock took no first reading.
TEST(ClockTest, InvalidTimerValuePrintsTheHelpAndFails) {
  for (const char* bad : {"--timer=QPC", "--timer=", "--timer=mm ", "--timer=hpet"}) {
    Clock clock;
    std::string printed;
    EXPECT_FALSE(initializeWith(clock, {"game", bad}, &printed)) << bad;
    EXPECT_EQ(printed, kHelp) << bad;
    EXPECT_EQ(clock.frequency(), 1000u);
    EXPECT_EQ(clock.base(), 0u);
  }
}

// Arguments are handled in order: qpc is taken, bad ends the start, and mm is not reached, or the
// frequency would be 1000.
TEST(ClockTest, FailedStartKeepsTheSourceChosenSoFar) {
  Clock clock;
  EXPECT_FALSE(initializeWith(clock, {"--timer=qpc", "--timer=bad", "--timer=mm"}));
  EXPECT_EQ(clock.frequency(), 1000000000u);
  EXPECT_EQ(clock.base(), 0u);
}

TEST(ClockTest, MillisecondsStartJustAboveZero) {
  Clock clock;
  ASSERT_TRUE(initializeWith(clock, {"game"}));
  EXPECT_EQ(clock.base() & 0xFFFF, 0u);
  EXPECT_LT(clock.base(), std::uint64_t{1} << 32);
  // The first reading's low 16 bits may be 0xFFFF, so a later one may pass
  // 65535; it stays below that plus the time this test can take.
  constexpr std::uint64_t kTestRunsUnderMs = 60000;
  EXPECT_LT(clock.ticksToMs(clock.ticks()), 65536u + kTestRunsUnderMs);
  std::uint64_t a = clock.ticks();
  EXPECT_GE(clock.ticks(), a);
}

// Pinning the thread for a reading must not outlast it, so the affinity mask is compared before
// and after.
TEST(ClockTest, RestrictedReadingRestoresTheAffinity) {
  cpu_set_t before, after;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  Clock clock;
  ASSERT_TRUE(initializeWith(clock, {"--timer=rqpc"}));
  std::uint64_t a = clock.ticks();
  EXPECT_GE(clock.ticks(), a);
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

// 0x12345678 gives base 0x12340000, and the cleared part, 0x5678, is the first tick count.
TEST(ClockTest, BaseClearsTheLow16BitsOfTheFirstReading) {
  Clock clock;
  gReading = 0x12345678;
  clock.begin(kFake32);
  EXPECT_EQ(clock.base(), 0x12340000u);
  EXPECT_EQ(clock.ticks(), 0x5678u);
  gReading = 0x12340000;
  EXPECT_EQ(clock.ticks(), 0u);
}

// The base is 0xFFFF0000 and the subtraction is taken modulo 2^32: reading 0 gives 0x10000, one
// more than 0xFFFF before it. The last row is the longest span that fits, one tick before the
// count returns to 0.
TEST(ClockTest, WrappedMillisecondCountContinuesWithoutAJump) {
  Clock clock;
  gReading = 0xFFFF1234;
  clock.begin(kFake32);
  struct Case {
    std::uint64_t reading, ticks;
  };
  const Case cases[] = {
      {0xFFFF1234, 0x1234}, {0xFFFFFFFF, 0xFFFF}, {0, 0x10000}, {5, 0x10005}, {0xFFFEFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    gReading = c.reading;
    EXPECT_EQ(clock.ticks(), c.ticks) << std::hex << c.reading;
  }
}

// Results round down: 1999 us at 1000 ticks per second is 1.999 ticks, hence 1. Dividing 1999 by
// 1000000 first would give 0.
TEST(ClockTest, ConversionsMultiplyBeforeTheyDivide) {
  Clock ms;
  gReading = 0;
  ms.begin(kFake32);
  EXPECT_EQ(ms.ticksToMs(1234), 1234u);
  EXPECT_EQ(ms.ticksToUs(1234), 1234000u);
  EXPECT_EQ(ms.msToTicks(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(ms.usToTicks(1999), 1u);

  Clock ns;
  ns.begin(kFake64);
  EXPECT_EQ(ns.ticksToMs(1999999), 1u);
  EXPECT_EQ(ns.ticksToUs(1999), 1u);
  EXPECT_EQ(ns.msToTicks(3), 3000000u);
  EXPECT_EQ(ns.usToTicks(7), 7000u);
  // Ten days of nanoseconds: the products pass 64 bits, the results do not.
  const std::uint64_t tenDays = 864000ULL * 1000000000ULL;
  // The product here is 8.64e14 * 1e6 = 8.64e20, while 64 bits end near 1.8e19, so the
  // intermediate needs a wider type.
  EXPECT_EQ(ns.ticksToUs(tenDays), 864000ULL * 1000000ULL);
  EXPECT_EQ(ns.ticksToMs(tenDays), 864000000ULL);
  EXPECT_EQ(ns.usToTicks(864000ULL * 1000000ULL), tenDays);
  // The reading was 0 at begin, so the base is 0 and ticks equal the raw reading, well above 32
  // bits.
  gReading = tenDays + 5;
  EXPECT_EQ(ns.ticks(), tenDays + 5);
}

TEST(ClockTest, ProcessClockReadsMilliseconds) {
  EXPECT_EQ(timer::getTicksPerSecond(), 1000u);
  std::uint64_t ms = timer::getTimeMs();
  EXPECT_GE(timer::getTimeMs(), ms);
  EXPECT_GE(timer::getTimeUs(), ms * 1000);
  EXPECT_EQ(timer::ticksToMs(timer::msToTicks(250)), 250u);
  // 3000 us is a whole 3 ticks, so the round trip loses nothing; a fraction of a millisecond would
  // be dropped.
  EXPECT_EQ(timer::ticksToUs(timer::usToTicks(3000)), 3000u);
}

}  // namespace
