// Table links claimed and closed on two threads while a third sends into them.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/signature.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Local;
using net::core::drivers::Signature;

constexpr int kRounds = 400;

// Counts what arrives; shared by every table link.
class Counter : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void*, unsigned) override { packets.fetch_add(1, std::memory_order_relaxed); }
  void onLinkStateChanged(const LinkRef& link) override {
    if (link->getState() != LINK_OPEN) changes.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<int> packets{0};
  std::atomic<int> changes{0};
};

TEST(TableThreadsTest, ClaimsClosesAndDeliveriesDoNotRace) {
  cstl::RefPtr<Local> local;
  Local::create(local, 16, 256, mem::getSystemDefaultPool());
  auto table = Signature::create(local.get(), 4, "gameData", mem::getSystemDefaultPool());
  ext::WrappingDriver* wrapping = table->asWrappingDriver();
  Counter counter;

  // The far ends of the wrapped links, for the sender to use.
  std::mutex farLock;
  std::vector<LinkRef> far;
  std::atomic<int> working{2};
  std::atomic<int> wrapped{0};

  auto claimer = [&] {
    for (int round = 0; round < kRounds; ++round) {
      LinkRef end1, end0, outer;
      local->createPair(end1, end0);
      if (!end0) continue;  // every pair busy for now
      wrapping->wrapLink(outer, end0);
      if (!outer) continue;  // table full for now
      wrapped.fetch_add(1, std::memory_order_relaxed);
      outer->addPacketsProcessor(&counter);
      {
        std::lock_guard guard(farLock);
        far.push_back(end1);
      }
      std::this_thread::yield();
      outer->close();
    }
    working.fetch_sub(1);
  };
  auto sender = [&] {
    const unsigned char packet[] = {table->tag().bytes[0], table->tag().bytes[1], table->tag().bytes[2],
                                    table->tag().bytes[3], 'x'};
    while (working.load() > 0) {
      std::vector<LinkRef> ends;
      {
        std::lock_guard guard(farLock);
        ends.swap(far);
      }
      for (LinkRef& end : ends) end->send(packet, sizeof packet);
      std::this_thread::yield();
    }
  };

  std::thread a(claimer), b(claimer), c(sender);
  a.join();
  b.join();
  c.join();
  far.clear();
  EXPECT_GT(wrapped.load(), 0);
  EXPECT_EQ(counter.changes.load(), wrapped.load());  // each closed link told once
  for (std::uint32_t i = 0; i < table->linkCount(); ++i) EXPECT_EQ(table->link(i).getState(), LINK_FREE);
}

}  // namespace
