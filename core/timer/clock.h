#pragma once

#include <cstdint>

// The process clock: time since the clock started, from the source that
// "--timer=" chose. Reading does not check whether the clock was started.
namespace timer {

std::uint64_t getTicks();
std::uint64_t getTicksPerSecond();
std::uint64_t getTimeMs();
std::uint64_t getTimeUs();

std::uint64_t ticksToMs(std::uint64_t ticks);
std::uint64_t msToTicks(std::uint32_t ms);
std::uint64_t ticksToUs(std::uint64_t ticks);
std::uint64_t usToTicks(std::uint64_t us);

namespace detail {

struct Source {
  std::uint64_t (*read)();
  std::uint64_t frequency;  // counts per second
  std::uint64_t wrapMask;   // the largest reading; the next one is 0
};

// "mm": the monotonic clock in milliseconds, kept to 32 bits like the
// multimedia timer it stands for, so its count wraps.
std::uint64_t readMilliseconds();
inline constexpr Source kMillisecondSource{&readMilliseconds, 1000, 0xFFFFFFFFu};
// "qpc": the monotonic clock in nanoseconds.
Source counterSource();
// "rqpc": the same, read with the calling thread pinned to one processor.
Source restrictedCounterSource();

class Clock {
 public:
  constexpr Clock() = default;

  // Chooses the source from the "--timer=" arguments (arg answers null past
  // the last one; later arguments win) and takes the base. False, with the
  // reason printed, for a bad value; the source chosen so far then stays.
  bool initialize(const char* (*arg)(std::uint32_t index));
  // Starts counting from the source's current reading, low 16 bits cleared.
  void begin(const Source& source);

  std::uint64_t ticks() const;
  std::uint64_t frequency() const { return source_.frequency; }
  std::uint64_t base() const { return base_; }

  std::uint64_t ticksToMs(std::uint64_t ticks) const;
  std::uint64_t msToTicks(std::uint32_t ms) const;
  std::uint64_t ticksToUs(std::uint64_t ticks) const;
  std::uint64_t usToTicks(std::uint64_t us) const;

 private:
  Source source_ = kMillisecondSource;
  std::uint64_t base_ = 0;
};

// The one clock the timer functions read.
Clock& processClock();

}  // namespace detail

}  // namespace timer
