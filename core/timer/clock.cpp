/*
 * Measures time since a base reading, from a source chosen by the process arguments.
 * Clock::initialize picks the source and begin takes the base; after that ticks subtracts the base
 * from each reading, and the conversions scale by the source's frequency. The free functions at
 * the end all go through the single gClock, which has no lock, so it has to be initialized before
 * other threads read it.
 */
#include "core/timer/clock.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstring>

#include "core/crt/log_message.h"

namespace timer {

namespace detail {

namespace {

constexpr char kTimerOption[] = "--timer=";
constexpr std::uint64_t kCounterFrequency = 1000000000;
constexpr std::uint64_t kBaseMask = ~std::uint64_t{0xFFFF};

// Initialized at compile time, so static constructors may read it; until begin runs it counts
// milliseconds from base 0.
constinit Clock gClock;

std::uint64_t readNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * kCounterFrequency + static_cast<std::uint64_t>(t.tv_nsec);
}

std::uint64_t readPinnedNanoseconds() {
  pthread_t self = pthread_self();
  cpu_set_t saved;
  bool pinned = false;
  // If the affinity cannot be read, the clock is still read, only unpinned.
  if (pthread_getaffinity_np(self, sizeof saved, &saved) == 0) {
    // Picks the lowest processor the thread may already use, so threads with the same affinity
    // mask read on the same one.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &saved)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      pinned = pthread_setaffinity_np(self, sizeof one, &one) == 0;
      break;
    }
  }
  std::uint64_t t = readNanoseconds();
  // Restores the caller's mask, but only if it was really changed.
  if (pinned) pthread_setaffinity_np(self, sizeof saved, &saved);
  return t;
}

bool counterPrecisionKnown() {
  timespec resolution;
  return clock_getres(CLOCK_MONOTONIC, &resolution) == 0;
}

void printTimerHelp() {
  static const char* const kHelp[] = {
      "\n",
      "--timer attribute has invalid value\n",
      "Supported values are:\n",
      " * mm - multimedia (default) - reliable, but low-resolution timer (1/1000 sec)\n",
      " * qpc - usage of QueryPerformanceCounter function. May give bad results on "
      "multi-core/power-saving/virtual processors\n",
      " * rqpc - Restricted (by AffinityMask) QueryPerformanceCounter. Should be more reliable than 'qpc', "
      "but much slower. And still less reliable than 'mm'\n",
      "\n",
  };
  for (const char* line : kHelp) crt::detail::logText(line);
}

// Multiplies before dividing, in 128 bits: at a nanosecond frequency 64 bits
// would overflow within hours.
std::uint64_t scale(std::uint64_t value, std::uint64_t multiplier, std::uint64_t divisor) {
  // A source with frequency 0 converts to 0 instead of dividing by zero.
  if (divisor == 0) return 0;
  // The fraction is dropped: 1,999,999 ticks at 1,000,000,000 per second give 1 ms.
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(value) * multiplier / divisor);
}

}  // namespace

// The division binds before the mask, so the count returns to 0 after 4,294,967,295 ms, matching
// the wrapMask of kMillisecondSource.
std::uint64_t readMilliseconds() { return readNanoseconds() / 1000000 & 0xFFFFFFFFu; }

Source counterSource() { return Source{&readNanoseconds, kCounterFrequency, ~std::uint64_t{0}}; }

Source restrictedCounterSource() { return Source{&readPinnedNanoseconds, kCounterFrequency, ~std::uint64_t{0}}; }

bool Clock::initialize(const char* (*arg)(std::uint32_t index)) {
  // Resets an earlier choice, so a call without the option ends on milliseconds.
  source_ = kMillisecondSource;
  const std::size_t optionLength = sizeof kTimerOption - 1;
  // The scan goes on after a match, which lets a later option override; a bad value ends it at
  // once, before begin, and leaves the old base in place.
  for (std::uint32_t i = 0; const char* a = arg(i); ++i) {
    if (std::strncmp(a, kTimerOption, optionLength) != 0) continue;
    const char* value = a + optionLength;
    if (std::strcmp(value, "mm") == 0) {
      source_ = kMillisecondSource;
      continue;
    }
    bool restricted = std::strcmp(value, "rqpc") == 0;
    if (!restricted && std::strcmp(value, "qpc") != 0) {
      printTimerHelp();
      return false;
    }
    // Only success matters here; the resolution itself is not used.
    if (!counterPrecisionKnown()) {
      crt::detail::logText("Failed to get QPC timer precision\n");
      return false;
    }
    source_ = restricted ? restrictedCounterSource() : counterSource();
  }
  begin(source_);
  return true;
}

void Clock::begin(const Source& source) {
  source_ = source;
  // Clearing the low 16 bits makes the first ticks value lie between 0 and 65535 rather than at 0:
  // a reading of 0x12345 gives base 0x10000 and 0x2345 ticks.
  base_ = source_.read() & kBaseMask;
}

std::uint64_t Clock::ticks() const {
  std::uint64_t reading = source_.read();
  // A reading below the base means one wrap. With base 0xFFFF0000, wrapMask 0xFFFFFFFF and reading
  // 5, the result is 5 + 0xFFFF + 1 = 65541. A second pass beyond the base cannot be told apart
  // from the first.
  if (reading >= base_) return reading - base_;
  // The source wrapped: count on from its limit.
  return reading + (source_.wrapMask - base_) + 1;
}

std::uint64_t Clock::ticksToMs(std::uint64_t ticks) const { return scale(ticks, 1000, source_.frequency); }

std::uint64_t Clock::msToTicks(std::uint32_t ms) const { return scale(ms, source_.frequency, 1000); }

std::uint64_t Clock::ticksToUs(std::uint64_t ticks) const { return scale(ticks, 1000000, source_.frequency); }

std::uint64_t Clock::usToTicks(std::uint64_t us) const { return scale(us, source_.frequency, 1000000); }

Clock& processClock() { return gClock; }

}  // namespace detail

std::uint64_t getTicks() { return detail::gClock.ticks(); }

std::uint64_t getTicksPerSecond() { return detail::gClock.frequency(); }

std::uint64_t getTimeMs() { return detail::gClock.ticksToMs(detail::gClock.ticks()); }

// With the millisecond source this advances in steps of 1000.
std::uint64_t getTimeUs() { return detail::gClock.ticksToUs(detail::gClock.ticks()); }

std::uint64_t ticksToMs(std::uint64_t ticks) { return detail::gClock.ticksToMs(ticks); }

std::uint64_t msToTicks(std::uint32_t ms) { return detail::gClock.msToTicks(ms); }

std::uint64_t ticksToUs(std::uint64_t ticks) { return detail::gClock.ticksToUs(ticks); }

std::uint64_t usToTicks(std::uint64_t us) { return detail::gClock.usToTicks(us); }

}  // namespace timer
