/*
 * Keeps one car's records sorted by time although they arrive out of order, and works out how long
 * the blend to a record may take.
 */
#include "net/race/car_state_history.h"

#include <algorithm>
#include <iterator>

namespace rk7net {

CarStateHistory::CarStateHistory() { std::fill(std::begin(records_), std::end(records_), CarStateRecord::initial()); }

CarStateHistory::Outcome CarStateHistory::insert(const CarStateRecord& record) {
  if (count_ == 0) {
    append(record);
    return kTakenFirst;
  }
  // k counts the records not later than the new one: with 100, 200 and 300 held, 250 gives k = 2
  // and replaces 200, so the order holds.
  std::uint32_t k = 0;
  while (k < count_ && records_[k].time <= record.time) ++k;
  if (k == count_) {
    append(record);
    return kTakenNewest;
  }
  if (k == 0) return kDropped;
  records_[k - 1] = record;
  return kReplaced;
}

void CarStateHistory::append(const CarStateRecord& record) {
  if (count_ == kCapacity) {
    std::copy(records_ + 1, records_ + kCapacity, records_);
    --count_;
  }
  records_[count_++] = record;
}

float blendTimeLeft(std::uint32_t recordTimeMs, std::uint32_t nowMs) {
  // Record 1000 at time 1100 leaves 200 ms, so 0.2 s; at 1400 the signed -100 ends as the minimum.
  auto left = static_cast<std::int32_t>(recordTimeMs + kBlendDelayMs - nowMs);
  return std::max(static_cast<float>(left) * 0.001f, kMinimumBlendTime);
}

}  // namespace rk7net
