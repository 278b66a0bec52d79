// Synchronous receive between a sending thread and the polling one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/lightweight_sync_rcv.h"
#include "net/core/drivers/local.h"

namespace {

using namespace net::core;
using net::core::drivers::LightweightSyncRcv;
using net::core::drivers::Local;

// Sends numbered packets from one thread into a synchronous-receive link and polls its driver on
// another. The link queues what the sender delivers, and the processor runs inside poll(), on the
// polling thread. The tests cover a poll after the sender has finished, polls during the sending,
// and two threads polling at once. Each ends with a poll after the join, which empties the queue
// before the totals are compared.
constexpr int kPackets = 5000;

// Checks that packets arrive numbered in order, and on which thread.
class Ordered : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    int n = std::stoi(std::string(static_cast<const char*>(data), size));
    // A gap, a repeat and a swap all show up here, and the flag stays set once raised.
    if (n != next) outOfOrder = true;
    next = n + 1;
    if (gettid() != expectedThread) wrongThread = true;
  }
  int next = 0;
  bool outOfOrder = false;
  bool wrongThread = false;
  // Taken when the fixture is built, so it names the test's own thread, the one that polls.
  pid_t expectedThread = gettid();
};

struct SyncThreadsFixture : testing::Test {
  void SetUp() override {
    Local::create(local, 1, 256, mem::getSystemDefaultPool());
    local->createPair(end1, end0);
    sync = LightweightSyncRcv::create(end0, mem::getSystemDefaultPool());
    sync->addPacketsProcessor(&ordered);
  }
  // The recorder is declared after the link and so destroyed before it; it must be detached first.
  void TearDown() override { sync->removePacketsProcessor(&ordered); }
  void sendAll() {
    for (int i = 0; i < kPackets; ++i) {
      std::string n = std::to_string(i);
      end1->send(n.data(), static_cast<unsigned>(n.size()));
    }
  }

  cstl::RefPtr<Local> local;
  LinkRef end1, end0, sync;
  Ordered ordered;
};

TEST_F(SyncThreadsFixture, AnotherThreadsPacketsWaitForThePoll) {
  std::thread sender([this] { sendAll(); });
  sender.join();
  // The sender has finished, yet nothing was delivered on its thread.
  EXPECT_EQ(ordered.next, 0);
  sync->driver()->poll();
  EXPECT_EQ(ordered.next, kPackets);
  EXPECT_FALSE(ordered.outOfOrder);
  EXPECT_FALSE(ordered.wrongThread);
}

TEST_F(SyncThreadsFixture, PollingWhileAnotherThreadSendsKeepsTheOrder) {
  std::atomic<bool> done{false};
  std::thread sender([&] {
    sendAll();
    // Set after the last send, so the polling loop can't stop before everything has been sent.
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) sync->driver()->poll();
  sender.join();
  // Packets queued between the loop's last poll and its look at the flag are still waiting here.
  sync->driver()->poll();
  EXPECT_EQ(ordered.next, kPackets);
  EXPECT_FALSE(ordered.outOfOrder);
  EXPECT_FALSE(ordered.wrongThread);
}

// Two threads polling at once: one delivers, the other returns; nothing is
// delivered twice or lost.
TEST_F(SyncThreadsFixture, ConcurrentPollsDeliverEachPacketOnce) {
  // Atomic because either polling thread may be the one that delivers.
  std::atomic<int> count{0};
  struct Counting : IncomingPacketsProcessor {
    explicit Counting(std::atomic<int>& count) : count(count) {}
    void onPacket(const LinkRef&, const void*, unsigned) override { count.fetch_add(1); }
    std::atomic<int>& count;
  } counting(count);
  // The ordered recorder accepts one thread only, and here deliveries may come on two.
  sync->removePacketsProcessor(&ordered);
  sync->addPacketsProcessor(&counting);
  std::atomic<bool> done{false};
  std::thread sender([&] {
    sendAll();
    done = true;
  });
  auto poller = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) sync->driver()->poll();
  };
  std::thread a(poller), b(poller);
  sender.join();
  a.join();
  b.join();
  sync->driver()->poll();
  EXPECT_EQ(count.load(), kPackets);
  sync->removePacketsProcessor(&counting);
  // Put back because TearDown removes it.
  sync->addPacketsProcessor(&ordered);
}

}  // namespace
