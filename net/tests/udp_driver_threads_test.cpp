// The UDP driver's own receive thread, and two threads polling one driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/udp.h"
#include "net/tests/socket_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Win32Udp;
using nettest::UdpPeer;

cstl::RefPtr<Win32Udp> makeUdp(bool threaded) {
  return Win32Udp::create(threaded, 4, 0, 1, mem::getSystemDefaultPool(), sockets::kLoopbackAddress);
}

TEST(UdpReceiveThread, DeliversOnItsThreadAndDropsWhatIsTooLong) {
  auto udp = makeUdp(true);
  ASSERT_TRUE(udp);
  EXPECT_EQ(udp->capabilities(), CAP_BOUNDARIES);
  EXPECT_EQ(udp->mode(), 0);
  nettest::LockedRecorder heard;
  udp->addLinksProcessor(&heard);
  UdpPeer peer;
  peer.sendTo(udp->localPort(), std::string(9000, 'x'));
  peer.sendTo(udp->localPort(), "after");
  ASSERT_TRUE(heard.waitUntil([](auto& r) { return !r.packets_.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::string> packets = heard.packets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], "after");
  // Polling a threaded driver does nothing.
  udp->poll();
  udp->removeLinksProcessor(&heard);
  for (LinkRef& link : heard.takeKept()) link->removePacketsProcessor(&heard);
}

TEST(UdpReceiveThread, ADriverIsDestroyedWithoutWaitingOutTheThreadsWait) {
  auto udp = makeUdp(true);
  ASSERT_TRUE(udp);
  // Let the thread settle into its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto start = nettest::Clock::now();
  udp = nullptr;
  EXPECT_LT(nettest::Clock::now() - start, std::chrono::milliseconds(100));
}

// Holds the first packet's delivery until it is let go.
struct Gate : IncomingPacketsProcessor, IncomingLinksProcessor {
  void onIncomingLink(IncomingLinksSource*, LinkRef& link) override {
    kept = link;
    link->addPacketsProcessor(this);
  }
  void onPacket(const LinkRef&, const void*, unsigned) override {
    std::unique_lock lock(mutex);
    ++delivered;
    entered.notify_all();
    leave.wait(lock, [&] { return open; });
  }
  std::mutex mutex;
  std::condition_variable entered, leave;
  int delivered = 0;
  bool open = false;
  LinkRef kept;
};

// The receive thread holds the new link while it delivers; when the owner and
// the links processor let go meanwhile, the thread's release is the last.
TEST(UdpReceiveThread, ALastReleaseOnTheReceiveThreadDestroysTheDriverElsewhere) {
  auto udp = makeUdp(true);
  ASSERT_TRUE(udp);
  Gate gate;
  udp->addLinksProcessor(&gate);
  UdpPeer peer;
  peer.sendTo(udp->localPort(), "first");
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.entered.wait_for(lock, nettest::kPatience, [&] { return gate.delivered == 1; }));
  }
  udp->removeLinksProcessor(&gate);
  gate.kept.reset();
  udp = nullptr;
  {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.leave.notify_all();
  // Bounded: the destruction on the other thread joins the receive thread, which then ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(UdpPolling, ASecondPollerReturnsAtOnceWhileTheFirstDispatches) {
  auto udp = makeUdp(false);
  ASSERT_TRUE(udp);
  Gate gate;
  udp->addLinksProcessor(&gate);
  UdpPeer peer;
  peer.sendTo(udp->localPort(), "one");
  std::atomic<bool> stop{false};
  std::thread first([&] {
    while (!stop.load()) {
      udp->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.entered.wait_for(lock, nettest::kPatience, [&] { return gate.delivered == 1; }));
  }
  peer.sendTo(udp->localPort(), "two");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  udp->poll();
  {
    std::unique_lock lock(gate.mutex);
    EXPECT_EQ(gate.delivered, 1);
    gate.open = true;
    gate.leave.notify_all();
    EXPECT_TRUE(gate.entered.wait_for(lock, nettest::kPatience, [&] { return gate.delivered == 2; }));
  }
  stop = true;
  first.join();
  udp->removeLinksProcessor(&gate);
  gate.kept->removePacketsProcessor(&gate);
}

}  // namespace
