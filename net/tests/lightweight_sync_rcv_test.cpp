// Synchronous receive on one thread: queuing, the polls that deliver, and
// what a broken link or an empty pool leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "core/tests/pool_test_support.h"
#include "net/core/detail/generic_link.h"
#include "net/core/drivers/lightweight_sync_rcv.h"
#include "net/core/drivers/local.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::LightweightSyncRcv;
using net::core::drivers::Local;

// A transport whose one link the test drives by hand; its poll hands over
// what was left pending for it.
class ManualDriver : public Driver {
 public:
  // Opens the link at once but takes no reference to it; the fixture's LinkRef is the first.
  ManualDriver() : Driver(CAP_BOUNDARIES | CAP_INTACT, mem::getSystemDefaultPool()) {
    link.claim();
    link.setState(LINK_OPEN);
  }
  // Delivers inside the poll, on the polling thread, whereas the fixture's arrive delivers between
  // polls.
  void poll() override {
    ++polls;
    for (const std::string& p : pending) link.deliver(p.data(), static_cast<unsigned>(p.size()));
    pending.clear();
  }
  void send(LinkList*, const Fragment*) override {}

  detail::ContainedGenericLink link{this};
  std::vector<std::string> pending;
  int polls = 0;
};

// Puts a synchronous-receive link on top of the hand-driven one: arrive feeds the lower link, and
// owner records what the upper one hands on.
struct SyncRcvFixture : testing::Test {
  void SetUp() override {
    driver = new (MEM_NEW_IN(mem::getSystemDefaultPool())) ManualDriver;
    sync = LightweightSyncRcv::create(LinkRef(&driver->link), mem::getSystemDefaultPool());
    ASSERT_TRUE(sync);
    sync->addPacketsProcessor(&owner);
  }
  void arrive(const std::string& p) { driver->link.deliver(p.data(), static_cast<unsigned>(p.size())); }
  std::vector<std::string> delivered() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < owner.packets.size(); ++i) out.push_back(owner.text(i));
    return out;
  }

  cstl::RefPtr<ManualDriver> driver;
  nettest::Recorder owner;
  // Declared last and so destroyed first, while the owner still registered with it and the driver
  // below it exist.
  LinkRef sync;
};

TEST_F(SyncRcvFixture, PacketsWaitForTheNextPoll) {
  // The layer keeps the capabilities of its transport and adds CAP_POLLED.
  EXPECT_EQ(sync->driver()->capabilities(), CAP_BOUNDARIES | CAP_INTACT | CAP_POLLED);
  arrive("one");
  // An empty packet is queued and delivered like the others, not skipped.
  arrive("");
  arrive("three");
  EXPECT_TRUE(owner.packets.empty());
  driver->pending = {"four"};  // received by the transport's own poll
  sync->driver()->poll();
  EXPECT_EQ(driver->polls, 1);
  // One poll hands over the three queued packets and then the one that the transport's poll
  // brought in, in order of arrival.
  EXPECT_EQ(delivered(), (std::vector<std::string>{"one", "", "three", "four"}));
  // The owner is given the upper link, not the transport's link the packet came from.
  EXPECT_EQ(owner.links[0], sync.get());
  sync->driver()->poll();
  EXPECT_EQ(owner.packets.size(), 4u);
  arrive("five");
  sync->driver()->poll();
  EXPECT_EQ(delivered().back(), "five");
}

// Polls from inside a delivery and records what it saw.
class Repoller : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef& link, const void* data, unsigned size) override {
    log.push_back(std::string(static_cast<const char*>(data), size));
    EXPECT_EQ(static_cast<LightweightSyncRcv*>(link->driver())->pollingThread(), gettid());
    // This nested poll must return without delivering, or the next packet would be logged before
    // this one's "back".
    link->driver()->poll();
    log.push_back("back");
  }
  std::vector<std::string> log;
};

TEST_F(SyncRcvFixture, APollFromADeliveryReturnsAtOnce) {
  Repoller repoller;
  sync->addPacketsProcessor(&repoller);
  for (const char* p : {"1", "2", "3"}) arrive(p);
  sync->driver()->poll();
  // If the nested poll delivered, the log would start "1", "2" instead of "1", "back".
  EXPECT_EQ(repoller.log, (std::vector<std::string>{"1", "back", "2", "back", "3", "back"}));
  // The nested polls do not reach the transport either: one outer poll, one transport poll.
  EXPECT_EQ(driver->polls, 1);
  // The thread id is 0 while no poll is under way.
  EXPECT_EQ(static_cast<LightweightSyncRcv*>(sync->driver())->pollingThread(), 0);
  // The repoller is destroyed before the fixture's sync link, so it has to leave the list first.
  sync->removePacketsProcessor(&repoller);
}

TEST_F(SyncRcvFixture, ABrokenLinkStillHandsOverWhatWasQueued) {
  arrive("before");
  arrive("break");
  // Changing the state and telling the processors are two separate steps here.
  driver->link.changeState(LINK_OPEN, LINK_BROKEN);
  driver->link.notifyStateChanged();
  // The owner hears of the break at once, before any poll has handed over the queued packets.
  ASSERT_EQ(owner.stateChanges.size(), 1u);
  EXPECT_EQ(owner.stateChanges[0].state, LINK_BROKEN);
  // Arrives after the break and is not queued, so the poll below delivers just the two earlier
  // packets.
  arrive("after");
  sync->driver()->poll();
  EXPECT_EQ(delivered(), (std::vector<std::string>{"before", "break"}));
}

TEST(SyncRcvPoolTest, AnEmptyPoolClosesTheLinkAndTheOwnerHears) {
  testsupport::RecordingHost host;
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 256, mem::getSystemDefaultPool());
  LinkRef end1, end0;
  local->createPair(end1, end0);
  // Only the receiving layer draws on the host's pool; the Local driver uses the system pool, so
  // the failure set below hits the queuing.
  LinkRef sync = LightweightSyncRcv::create(end0, host.ref);
  ASSERT_TRUE(sync);
  nettest::Recorder owner;
  sync->addPacketsProcessor(&owner);
  end1->send("queued", 6);
  testing_output::LogCapture log("net");
  // Set after "queued" has been stored, so it is the copy of "lost" that fails.
  host.pool.failAllocations = 1;
  end1->send("lost", 4);
  EXPECT_EQ(sync->getState(), LINK_CLOSED);
  // The near side closed the link itself and reads LINK_CLOSED, while its peer sees LINK_BROKEN.
  EXPECT_EQ(end1->getState(), LINK_BROKEN);
  ASSERT_EQ(owner.stateChanges.size(), 1u);
  EXPECT_EQ(owner.stateChanges[0].state, LINK_CLOSED);
  EXPECT_NE(log.text().find("no memory"), std::string::npos) << log.text();
  // The closed link still hands over what was queued before the failure.
  sync->driver()->poll();
  ASSERT_EQ(owner.packets.size(), 1u);
  EXPECT_EQ(owner.text(0), "queued");
}

TEST(SyncRcvPoolTest, PacketsNeverPolledGoBackToThePool) {
  testsupport::RecordingHost host;
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 256, mem::getSystemDefaultPool());
  LinkRef end1, end0;
  local->createPair(end1, end0);
  LinkRef sync = LightweightSyncRcv::create(end0, host.ref);
  nettest::Recorder owner;
  sync->addPacketsProcessor(&owner);
  // Taken after the link is made, so the five allocations that follow are those of the packets.
  const std::size_t before = host.pool.allocations.size();
  for (int i = 0; i < 5; ++i) end1->send("abcdefgh", 8);
  ASSERT_EQ(host.pool.allocations.size(), before + 5);
  for (std::size_t i = before; i < before + 5; ++i) {
    EXPECT_EQ(host.pool.allocations[i].align, 8u);
    // Room for the 8 bytes of payload, two pointers and a 32-bit number: at least 28 bytes with
    // 8-byte pointers.
    EXPECT_GE(host.pool.allocations[i].size, 8u + 2 * sizeof(void*) + sizeof(std::uint32_t));
  }
  sync->removePacketsProcessor(&owner);
  // Dropping the link without a poll frees the queued packets, along with everything else it took
  // from this pool, and delivers none of them.
  sync.reset();
  EXPECT_TRUE(host.pool.live.empty());
  EXPECT_TRUE(owner.packets.empty());
}

}  // namespace
