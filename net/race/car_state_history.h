#pragma once

#include <cstdint>

#include "net/race/car_state_record.h"

namespace rk7net {

// The records received for one remote car, oldest first, at most kCapacity:
// a sliding window over the newest. Records arrive out of order; only a
// newest one moves the car.
class CarStateHistory {
 public:
  static constexpr std::uint32_t kCapacity = 30;

  enum Outcome {
    // The record is now the newest; the car blends towards it (snaps for the first).
    kTakenFirst,
    kTakenNewest,
    // It took the place of the last record not later than it.
    kReplaced,
    // Older than every record held.
    kDropped,
  };

  // Every slot holds the initial record until one is taken.
  CarStateHistory();

  // Ties with the newest count as newer.
  Outcome insert(const CarStateRecord& record);

  std::uint32_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  const CarStateRecord& at(std::uint32_t i) const { return records_[i]; }
  // Valid while not empty.
  CarStateRecord& newest() { return records_[count_ - 1]; }
  const CarStateRecord& newest() const { return records_[count_ - 1]; }
  // The record before the newest, or the newest itself when it is alone.
  const CarStateRecord& beforeNewest() const { return records_[count_ > 1 ? count_ - 2 : 0]; }

 private:
  void append(const CarStateRecord& record);

  CarStateRecord records_[kCapacity];
  std::uint32_t count_ = 0;
};

// Seconds until the record's pose is due, 300 ms after its time, at least
// kMinimumBlendTime: both times are 32-bit millisecond counts, so the
// difference is taken modulo 2^32, as a signed number.
inline constexpr std::uint32_t kBlendDelayMs = 300;
inline constexpr float kMinimumBlendTime = 0.008f;
float blendTimeLeft(std::uint32_t recordTimeMs, std::uint32_t nowMs);

}  // namespace rk7net
