#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace net::time {

// The offset between the host's clock and ours, smoothed over the latest
// samples. A sample far from the estimate is clamped to three deviations, so
// one late reply moves the estimate little. The first sample fills the ring.
class ClockOffsetEstimator {
 public:
  struct Sample {
    std::int64_t offset;
    std::uint32_t roundTrip;
  };
  static constexpr std::uint32_t kMinSamples = 2;

  // At least kMinSamples.
  explicit ClockOffsetEstimator(std::uint32_t sampleCount);

  // All in microseconds: when we asked, when the answer came, and the host's
  // clock when it answered.
  void addSample(std::uint64_t sendTime, std::uint64_t receiveTime, std::uint64_t serverTime);

  // `now` plus the offset, never less than a result given before; 0 before
  // the first sample.
  std::uint64_t networkTime(std::uint64_t now);

  bool synchronised() const;
  std::int64_t offset() const;
  // Half the smallest round trip of the ring, rounded up; -1 before the first sample.
  std::int64_t halfRoundTrip() const;
  std::uint64_t deviation() const;
  std::uint32_t sampleCount() const { return sampleCount_; }

 private:
  static constexpr std::int64_t kNotSynchronised = -1;

  std::vector<Sample> samples_;
  std::uint32_t sampleCount_;
  std::uint32_t nextIndex_ = 0;
  std::int64_t halfRoundTrip_ = kNotSynchronised;
  std::int64_t offset_ = 0;
  std::uint64_t deviation_ = 0;
  std::uint64_t lastNetworkTime_ = 0;
  // Lock order: sampleLock_ before resultLock_, timeLock_ before resultLock_.
  mutable std::recursive_mutex sampleLock_;
  mutable std::recursive_mutex resultLock_;
  std::recursive_mutex timeLock_;
};

}  // namespace net::time
