// The remote cars' record history and the blend's time left.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/race/car_state_history.h"

namespace {

using rk7net::CarStateHistory;
using rk7net::CarStateRecord;

// An initial record with the given time; x marks it, so that a test can tell which of two records
// was kept.
CarStateRecord at(std::uint32_t time, std::int16_t x = 0) {
  CarStateRecord r = CarStateRecord::initial();
  r.time = time;
  r.position[0] = x;
  return r;
}

std::vector<std::uint32_t> times(const CarStateHistory& h) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < h.count(); ++i) out.push_back(h.at(i).time);
  return out;
}

// 200 arrives between 100 and 300. The last record not later than it is 100, so 200 takes that
// place: the count stays at two and 300 is still the newest.
TEST(CarStateHistoryTest, ALaterRecordReplacesTheLastOneNotLaterAndTheNewestStays) {
  CarStateHistory h;
  EXPECT_EQ(h.insert(at(100)), CarStateHistory::kTakenFirst);
  EXPECT_EQ(h.insert(at(300)), CarStateHistory::kTakenNewest);
  EXPECT_EQ(h.insert(at(200, 7)), CarStateHistory::kReplaced);
  EXPECT_EQ(times(h), (std::vector<std::uint32_t>{200, 300}));
  EXPECT_EQ(h.at(0).position[0], 7);
  EXPECT_EQ(h.newest().time, 300u);
}

TEST(CarStateHistoryTest, OrderOfArrival) {
  // `last` is the outcome of the final arrival only; `kept` lists the times left, oldest first.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> arrivals;
    CarStateHistory::Outcome last;
    std::vector<std::uint32_t> kept;
  } cases[] = {
      {"older than all is dropped", {200, 300, 100}, CarStateHistory::kDropped, {200, 300}},
      {"a tie with the newest is newer", {200, 300, 300}, CarStateHistory::kTakenNewest, {200, 300, 300}},
      {"a tie with the oldest replaces it", {200, 300, 200}, CarStateHistory::kReplaced, {200, 300}},
      {"between two replaces the earlier", {100, 200, 300, 250}, CarStateHistory::kReplaced, {100, 250, 300}},
  };
  for (const Case& c : cases) {
    CarStateHistory h;
    CarStateHistory::Outcome last = CarStateHistory::kDropped;
    for (std::uint32_t t : c.arrivals) last = h.insert(at(t));
    EXPECT_EQ(last, c.last) << c.name;
    EXPECT_EQ(times(h), c.kept) << c.name;
  }
}

TEST(CarStateHistoryTest, AThirtyFirstNewestDropsTheOldest) {
  CarStateHistory h;
  // The times run from 10 to 300 and fill the history. The next insert, 1000, pushes out 10, which
  // leaves 20 as the oldest and 300 just before the newest.
  for (std::uint32_t t = 1; t <= CarStateHistory::kCapacity; ++t) h.insert(at(t * 10));
  ASSERT_EQ(h.count(), CarStateHistory::kCapacity);
  EXPECT_EQ(h.insert(at(1000)), CarStateHistory::kTakenNewest);
  EXPECT_EQ(h.count(), CarStateHistory::kCapacity);
  EXPECT_EQ(h.at(0).time, 20u);
  EXPECT_EQ(h.newest().time, 1000u);
  EXPECT_EQ(h.beforeNewest().time, 300u);
}

// Times are the sender's 32-bit milliseconds; 10 hours of uptime is 36 000 000 ms,
// where a float of record time + 300 lands on a multiple of 4.
TEST(CarStateHistoryTest, TheTimeLeftIsExactAtAnyUptime) {
  // The blend aims at record time + 300 ms and never gives less than 0.008 s. At 1293 only 7 ms
  // are left, so the minimum applies. Across the wrap, 0x10 - 0xFFFFFFF0 is 32 ms in unsigned
  // arithmetic, which leaves 268 ms. A sender far ahead is not capped: 1000300 - 1000 gives 999.3
  // s.
  struct Case {
    const char* name;
    std::uint32_t record, now;
    float left;
  } cases[] = {
      {"just sent", 1000, 1000, 0.3f},
      {"half way", 1000, 1150, 0.15f},
      {"past the target", 1000, 2000, 0.008f},
      {"just before the minimum", 1000, 1293, 0.008f},
      {"ten hours up", 36000001, 36000100, 0.201f},
      {"ten hours up, one more", 36000002, 36000100, 0.202f},
      {"across the wrap of the count", 0xFFFFFFF0u, 0x00000010u, 0.268f},
      {"the sender far ahead", 1000000, 1000, 999.3f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(rk7net::blendTimeLeft(c.record, c.now), c.left) << c.name;
}

}  // namespace
