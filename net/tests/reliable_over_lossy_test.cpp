// Reliable delivery over a link that loses, duplicates and reorders: every
// slave message arrives once and in order, and before the payload of any
// master packet sent after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/slave_reliable_delivery.h"
#include "net/tests/lossy_driver.h"

namespace {

using namespace net::core;
using net::core::drivers::Local;
using net::core::drivers::SlaveReliableDelivery;

constexpr int kMessages = 10000;
constexpr std::uint32_t kRing = 4096;
constexpr int kMaxTicks = 40000;

// The bytes of message n: its number, then filler that depends on it.
std::string messageBytes(int n, std::size_t size) {
  std::string m(size, '\0');
  for (std::size_t i = 0; i < size; ++i) m[i] = static_cast<char>((n * 31 + static_cast<int>(i) * 7) & 0xFF);
  for (std::size_t i = 0; i < 4 && i < size; ++i) m[i] = static_cast<char>(n >> (8 * i));
  return m;
}

// One end: sends numbered messages and checks what the peer's arrive as.
struct End : IncomingPacketsProcessor {
  struct Payloads : IncomingPacketsProcessor {
    explicit Payloads(End& end) : end(end) {}
    // A payload names how many messages its sender had queued before it.
    void onPacket(const LinkRef&, const void* data, unsigned size) override {
      if (size != 4) {
        end.faults.push_back("payload of " + std::to_string(size) + " bytes");
        return;
      }
      std::uint32_t queuedBefore;
      std::memcpy(&queuedBefore, data, 4);
      if (queuedBefore > end.expected) end.faults.push_back("a payload overtook message " + std::to_string(end.expected));
      ++end.payloads;
    }
    End& end;
  };

  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    const int n = static_cast<int>(expected);
    if (expected >= sizes.size() || size != sizes[n] ||
        std::string(static_cast<const char*>(data), size) != messageBytes(n, size))
      faults.push_back("message " + std::to_string(n) + " wrong or out of order");
    ++expected;
  }

  LinkRef master, slave;
  Payloads payloadSink{*this};
  std::vector<std::size_t> sizes;  // of the peer's messages
  std::uint32_t expected = 0;      // the next message of the peer
  std::uint32_t queued = 0;        // own messages queued so far
  int payloads = 0;
  std::vector<std::string> faults;
};

TEST(ReliableOverLossyTest, TenThousandMessagesArriveOnceAndInOrder) {
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 16384, mem::getSystemDefaultPool());
  nettest::LossySettings settings;
  settings.seed = 12345;
  settings.dropPercent = 10;
  settings.duplicatePercent = 5;
  settings.holdPercent = 10;
  auto lossy = nettest::LossyDriver::create(local.get(), 2, settings, mem::getSystemDefaultPool());
  ASSERT_TRUE(lossy);
  LinkRef endA, endB, lossyA, lossyB;
  local->createPair(endA, endB);
  lossy->asWrappingDriver()->wrapLink(lossyA, endA);
  lossy->asWrappingDriver()->wrapLink(lossyB, endB);

  End a, b;
  SlaveReliableDelivery::create(a.master, a.slave, lossyA, kRing, mem::getSystemDefaultPool());
  SlaveReliableDelivery::create(b.master, b.slave, lossyB, kRing, mem::getSystemDefaultPool());
  ASSERT_TRUE(a.master && b.master);
  a.slave->addPacketsProcessor(&a);
  a.master->addPacketsProcessor(&a.payloadSink);
  b.slave->addPacketsProcessor(&b);
  b.master->addPacketsProcessor(&b.payloadSink);

  std::mt19937 random(99);
  auto queueSome = [&](End& from, End& to) {
    const int count = static_cast<int>(random() % 4);
    for (int i = 0; i < count && from.queued < kMessages; ++i) {
      const std::size_t size = 1 + random() % 200;
      to.sizes.push_back(size);
      const std::string m = messageBytes(static_cast<int>(from.queued), size);
      from.slave->send(m.data(), static_cast<unsigned>(size));
      ++from.queued;
    }
  };
  auto sendMaster = [](End& from) { from.master->send(&from.queued, 4); };

  int ticks = 0;
  for (; ticks < kMaxTicks && (a.expected < kMessages || b.expected < kMessages); ++ticks) {
    queueSome(a, b);
    queueSome(b, a);
    sendMaster(a);
    sendMaster(b);
    if (a.master->getState() != LINK_OPEN) break;
  }
  EXPECT_EQ(a.master->getState(), LINK_OPEN);
  EXPECT_EQ(a.expected, static_cast<std::uint32_t>(kMessages));
  EXPECT_EQ(b.expected, static_cast<std::uint32_t>(kMessages));
  EXPECT_TRUE(a.faults.empty()) << a.faults.front();
  EXPECT_TRUE(b.faults.empty()) << b.faults.front();
  EXPECT_GT(a.payloads, 0);
  // The layer below really did lose, duplicate and reorder.
  nettest::LossyCounters& c = lossy->counters();
  EXPECT_GT(c.dropped.load(), 0u);
  EXPECT_GT(c.duplicated.load(), 0u);
  EXPECT_GT(c.held.load(), 0u);
}

}  // namespace
