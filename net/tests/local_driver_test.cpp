// The loopback driver: pairs, connects, closing and synchronous delivery.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "core/tests/pool_test_support.h"
#include "net/core/drivers/local.h"
#include "net/core/ext/driver_interfaces.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Local;

// Two pairs and a 64-byte scratch buffer: small enough for a test to use up either one.
struct LocalFixture : testing::Test {
  void SetUp() override {
    Local::create(local, 2, 64, mem::getSystemDefaultPool());
    ASSERT_TRUE(local);
  }
  cstl::RefPtr<Local> local;
};

TEST_F(LocalFixture, AnswersItsInterfaces) {
  EXPECT_EQ(local->capabilities(), 0x0Fu);
  EXPECT_NE(local->asStringAddressableDriver(), nullptr);
  ASSERT_NE(local->asLinksEmittingDriver(), nullptr);
  // The driver is its own source of incoming links, so a listener added to local hears of the
  // connects made by name.
  EXPECT_EQ(local->asLinksEmittingDriver()->getIncomingLinksSource(), local.get());
  EXPECT_EQ(local->mode(), 0);
  EXPECT_EQ(local->asBroadcastDriver(), nullptr);
  EXPECT_EQ(local->asIPv4Driver(), nullptr);
  EXPECT_EQ(local->asWrappingDriver(), nullptr);
}

TEST_F(LocalFixture, BothPairsInUseGiveNullAndAFreedPairIsReused) {
  LinkRef a1, a0, b1, b0, c1, c0;
  local->createPair(a1, a0);
  local->createPair(b1, b0);
  // With both pairs taken, createPair leaves both references null rather than failing in some
  // other way.
  local->createPair(c1, c0);
  ASSERT_TRUE(a1 && a0 && b1 && b0);
  EXPECT_FALSE(c1);
  EXPECT_FALSE(c0);
  EXPECT_EQ(a1->getState(), LINK_OPEN);
  a1.reset();
  local->createPair(c1, c0);
  EXPECT_FALSE(c1);  // one end still held
  // Kept only to compare addresses: once both ends are released, the next pair must reuse this
  // very link object, open again.
  Link* freed = a0.get();
  a0.reset();
  local->createPair(c1, c0);
  ASSERT_TRUE(c0);
  EXPECT_EQ(c0.get(), freed);
  EXPECT_EQ(c0->getState(), LINK_OPEN);
}

// The name plays no part in the connect: any string reaches whoever listens on this driver. The
// listener gets one end and the caller the other.
TEST_F(LocalFixture, ConnectAnnouncesOneEndAndGivesTheOther) {
  nettest::Recorder listener;
  ext::StringAddressableDriver* byName = local->asStringAddressableDriver();
  LinkRef refused;
  byName->createLinkByName(refused, "ignored");
  EXPECT_FALSE(refused);  // nobody listens

  local->addLinksProcessor(&listener);
  // The listener lets go of the offered end, so the caller gets null. The pair must be free again
  // afterwards, or the two connects below would not both succeed.
  byName->createLinkByName(refused, "ignored");
  EXPECT_FALSE(refused);  // offered, not kept
  ASSERT_EQ(listener.offered.size(), 1u);

  listener.keepLinks = true;
  LinkRef first, second, third;
  byName->createLinkByName(first, "a");
  byName->createLinkByName(second, "b");
  // Two kept connects use up both pairs, so the third gives null and the listener keeps nothing
  // more.
  byName->createLinkByName(third, "c");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(third);
  ASSERT_EQ(listener.kept.size(), 2u);
  nettest::Recorder server;
  listener.kept[0]->addPacketsProcessor(&server);
  first->send("hello", 5);
  // Delivery is synchronous: the packet is with the receiver when send returns, with no poll
  // between.
  ASSERT_EQ(server.packets.size(), 1u);
  EXPECT_EQ(server.text(0), "hello");
}

// The end that closes becomes LINK_CLOSED and its peer LINK_BROKEN. The later closes, on either
// end, change no state and tell nobody again.
TEST_F(LocalFixture, CloseBreaksThePeerAndTellsBothOnce) {
  LinkRef end1, end0;
  local->createPair(end1, end0);
  nettest::Recorder near, far;
  end1->addPacketsProcessor(&near);
  end0->addPacketsProcessor(&far);
  end1->close();
  end1->close();
  end0->close();
  EXPECT_EQ(end1->getState(), LINK_CLOSED);
  EXPECT_EQ(end0->getState(), LINK_BROKEN);
  ASSERT_EQ(near.stateChanges.size(), 1u);
  ASSERT_EQ(far.stateChanges.size(), 1u);
  EXPECT_EQ(near.stateChanges[0].state, LINK_CLOSED);
  EXPECT_EQ(far.stateChanges[0].state, LINK_BROKEN);
  // Sends from either end after the close reach nobody, single and gathered ones alike.
  end1->send("x", 1);
  end0->send("y", 1);
  end0->sendPair("a", 1, "b", 1);
  EXPECT_TRUE(near.packets.empty());
  EXPECT_TRUE(far.packets.empty());
}

TEST_F(LocalFixture, ClosingAgainstAReleasedEndStillFreesThePair) {
  LinkRef end1, end0, other1, other0;
  local->createPair(end1, end0);
  // Takes the second pair, so the createPair at the end can succeed only if the first pair was
  // given back.
  local->createPair(other1, other0);
  // With end0 gone before the close, end1 has no peer left to break. It must still close and
  // release its half of the pair.
  end0.reset();
  end1->close();
  EXPECT_EQ(end1->getState(), LINK_CLOSED);
  end1.reset();
  LinkRef again1, again0;
  local->createPair(again1, again0);
  EXPECT_TRUE(again1);
}

TEST_F(LocalFixture, SendsArriveWholeAndSingleRangesUncopied) {
  LinkRef end1, end0;
  local->createPair(end1, end0);
  nettest::Recorder far;
  end0->addPacketsProcessor(&far);
  const char one[] = "single";
  end1->send(one, 6);
  end1->sendPair("head", 4, "tail", 4);
  end1->sendTriple("a", 1, "", 0, "bc", 2);
  ASSERT_EQ(far.packets.size(), 3u);
  // A single range is handed over by the sender's own pointer, so a receiver that wants the bytes
  // after onPacket must copy them. Several ranges are joined into one packet first, and an empty
  // range among them adds nothing.
  EXPECT_EQ(far.addresses[0], one);
  EXPECT_EQ(far.text(0), "single");
  EXPECT_EQ(far.text(1), "headtail");
  EXPECT_EQ(far.text(2), "abc");
  // The receiver is given its own end of the pair, not the sender's, so it can answer on that
  // link.
  EXPECT_EQ(far.links[0], end0.get());
}

TEST_F(LocalFixture, APacketPastTheScratchBufferIsDroppedAndReported) {
  LinkRef end1, end0;
  local->createPair(end1, end0);
  nettest::Recorder far;
  end0->addPacketsProcessor(&far);
  std::string big(60, 'x');
  testing_output::LogCapture log("net");
  // 60 + 4 = 64 bytes just fill the scratch buffer and arrive; 60 + 5 = 65 do not fit, so that
  // packet is dropped with one log line. The link stays open.
  end1->sendPair(big.data(), 60, "1234", 4);
  end1->sendPair(big.data(), 60, "12345", 5);
  ASSERT_EQ(far.packets.size(), 1u);
  EXPECT_EQ(far.packets[0].size(), 64u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("65 bytes"), std::string::npos) << log.text();
  EXPECT_EQ(end1->getState(), LINK_OPEN);
}

// A receiver that answers a gathered packet with another one, then reads its own again.
class Replier : public nettest::Recorder {
 public:
  void onPacket(const LinkRef& link, const void* data, unsigned size) override {
    std::string before(static_cast<const char*>(data), size);
    // Only a five-byte packet is answered. The reply has two bytes, so a Replier on the other end
    // does not answer it and the recursion stops there.
    if (size == 5) link->sendPair("r", 1, "e", 1);
    Recorder::onPacket(link, data, size);
    // Reads data again after the nested send: a reply gathered over the same bytes would show
    // here.
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), before);
  }
};

// The reply "re" is gathered and delivered while "ping!" is still being delivered, so two gathered
// packets are in use at once.
TEST_F(LocalFixture, AReplyFromInsideADeliveryLeavesThePacketIntact) {
  LinkRef end1, end0;
  local->createPair(end1, end0);
  Replier a, b;
  end1->addPacketsProcessor(&a);
  end0->addPacketsProcessor(&b);
  end1->sendPair("ping", 4, "!", 1);
  ASSERT_EQ(b.packets.size(), 1u);
  EXPECT_EQ(b.text(0), "ping!");
  ASSERT_EQ(a.packets.size(), 1u);
  EXPECT_EQ(a.text(0), "re");
}

TEST_F(LocalFixture, DescribesItsAddress) {
  LinkRef end1, end0;
  local->createPair(end1, end0);
  char buffer[32] = "untouched";
  // The text has 22 characters and needs 23 bytes with its terminator. A buffer one byte short
  // gives -1 and is left as it was; otherwise the length comes back without the terminator.
  EXPECT_EQ(end1->describeAddress(buffer, 22), -1);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(end1->describeAddress(buffer, 23), 22);
  EXPECT_STREQ(buffer, "net-core-drivers-local");
}

// Links keep their driver alive: after the last RefPtr to it is gone, it lasts until both ends are
// released, and then everything it took from the pool is given back.
TEST(LocalLifetimeTest, TheLastLinkOfAnUnreferencedDriverDestroysIt) {
  testsupport::RecordingHost host;
  LinkRef end1, end0;
  {
    cstl::RefPtr<Local> local;
    Local::create(local, 2, 256, host.ref);
    ASSERT_TRUE(local);
    local->createPair(end1, end0);
  }
  EXPECT_FALSE(host.pool.live.empty());
  // A gathered send, so it needs the driver's scratch buffer after the test's own reference has
  // gone.
  end1->sendPair("still", 5, "alive", 5);
  end1.reset();
  EXPECT_FALSE(host.pool.live.empty());
  end0.reset();
  EXPECT_TRUE(host.pool.live.empty());
}

// Fails its n-th allocation only.
class FailingNthPool : public testsupport::RecordingPool {
 public:
  explicit FailingNthPool(int n) : n_(n) {}

 protected:
  void* doAllocate(std::size_t size, std::size_t align, mem::CodeAddress addr, std::uint32_t kind) override {
    // Counts from 1. With n = 2 the first call leaves 1 and allocates, the second reaches 0 and
    // gives null, and later calls go below 0 and allocate again.
    if (--n_ == 0) return nullptr;
    return RecordingPool::doAllocate(size, align, addr, kind);
  }

 private:
  int n_;
};

TEST(LocalLifetimeTest, APoolWithoutMemoryGivesNull) {
  // The driver, its pair table, its scratch buffer.
  for (int failing = 1; failing <= 3; ++failing) {
    auto* pool = new FailingNthPool(failing);
    // ref holds the pool until the end of the round, so pool->live can still be read after the
    // failed create.
    mem::PoolRef ref(pool);
    cstl::RefPtr<Local> local;
    Local::create(local, 2, 256, ref);
    EXPECT_FALSE(local) << failing;
    // What was allocated before the failure must be returned: with failing = 3, both the driver
    // and its pair table.
    EXPECT_TRUE(pool->live.empty()) << failing;
  }
}

}  // namespace
