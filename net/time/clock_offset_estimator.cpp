/*
 * Estimates how far the server's clock is from the local one, and turns local times into a network
 * time that does not run backwards. addSample() keeps a ring of recent samples under sampleLock_
 * and publishes the mean offset and half round trip under resultLock_. networkTime() reads only
 * the published offset, so it does not wait for the statistics. resultLock_ is the innermost lock:
 * it is taken while sampleLock_ or timeLock_ is held, never the other way round.
 */
#include "net/time/clock_offset_estimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace net::time {

namespace {

constexpr int kClampDeviations = 3;

// Limits an outlier's pull: around a centre of 100 with a deviation of 10, a value of 200 becomes
// 130.
std::int64_t clampTo(std::int64_t value, std::int64_t centre, std::uint64_t deviation) {
  // In 128 bits: three deviations around an offset of hours overflow nothing.
  const __int128 reach = static_cast<__int128>(deviation) * kClampDeviations;
  const __int128 low = std::max<__int128>(centre - reach, std::numeric_limits<std::int64_t>::min());
  const __int128 high = std::min<__int128>(centre + reach, std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::clamp<__int128>(value, low, high));
}

}  // namespace

ClockOffsetEstimator::ClockOffsetEstimator(std::uint32_t sampleCount)
    : samples_(std::max(sampleCount, kMinSamples)), sampleCount_(std::max(sampleCount, kMinSamples)) {}

void ClockOffsetEstimator::addSample(std::uint64_t sendTime, std::uint64_t receiveTime, std::uint64_t serverTime) {
  const std::uint64_t roundTrip = receiveTime - sendTime;
  // Assumes the reply took half the round trip. Sent at 1000, received at 1100 with server time
  // 5000, this gives 5000 + 50 - 1100 = 3950. Unsigned wrap-around makes a server that is behind
  // come out negative.
  const auto sampleOffset = static_cast<std::int64_t>(serverTime + (roundTrip >> 1) - receiveTime);
  const auto storedRoundTrip = static_cast<std::uint32_t>(roundTrip);

  std::lock_guard samplesGuard(sampleLock_);
  if (halfRoundTrip() == kNotSynchronised) {
    // The first sample fills every slot, so the mean is that sample at once and not diluted by
    // empty slots.
    std::fill(samples_.begin(), samples_.end(), Sample{sampleOffset, storedRoundTrip});
  } else {
    samples_[nextIndex_] = {clampTo(sampleOffset, offset(), deviation_), storedRoundTrip};
    nextIndex_ = (nextIndex_ + 1) % sampleCount_;
  }

  // The last published offset, not the new mean, is what the deviation is measured from.
  const std::int64_t previous = offset();
  std::uint32_t minRoundTrip = samples_[0].roundTrip;
  __int128 sum = 0;
  // Squares in long double: clocks hours apart square far past 64 bits.
  long double squares = 0;
  for (const Sample& s : samples_) {
    minRoundTrip = std::min(minRoundTrip, s.roundTrip);
    sum += s.offset;
    const long double d = static_cast<long double>(static_cast<__int128>(s.offset) - previous);
    squares += d * d;
  }
  const auto mean = static_cast<std::int64_t>(sum / sampleCount_);
  const long double root = std::sqrt(squares / static_cast<long double>(sampleCount_ - 1));
  // Converting a value beyond 64 bits would be undefined, so it is capped first.
  deviation_ = root >= 18446744073709551615.0L ? std::numeric_limits<std::uint64_t>::max()
                                                : static_cast<std::uint64_t>(root);

  std::lock_guard resultGuard(resultLock_);
  // Rounds up: a shortest round trip of 101 gives 51.
  halfRoundTrip_ = (std::int64_t{minRoundTrip} + 1) / 2;
  offset_ = mean;
}

// Returns 0 until a sample has come in. When the offset drops, the last value is repeated until
// the local clock has caught up.
std::uint64_t ClockOffsetEstimator::networkTime(std::uint64_t now) {
  std::lock_guard timeGuard(timeLock_);
  std::int64_t offsetNow;
  {
    std::lock_guard resultGuard(resultLock_);
    if (halfRoundTrip_ == kNotSynchronised) return 0;
    offsetNow = offset_;
  }
  const std::uint64_t t = now + static_cast<std::uint64_t>(offsetNow);
  if (t > lastNetworkTime_) lastNetworkTime_ = t;
  return lastNetworkTime_;
}

bool ClockOffsetEstimator::synchronised() const { return halfRoundTrip() != kNotSynchronised; }

std::int64_t ClockOffsetEstimator::offset() const {
  std::lock_guard guard(resultLock_);
  return offset_;
}

std::int64_t ClockOffsetEstimator::halfRoundTrip() const {
  std::lock_guard guard(resultLock_);
  return halfRoundTrip_;
}

std::uint64_t ClockOffsetEstimator::deviation() const {
  std::lock_guard guard(sampleLock_);
  return deviation_;
}

}  // namespace net::time
