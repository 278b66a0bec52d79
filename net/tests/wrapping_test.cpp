// Both stacking forms over the loopback driver, with the channel tag as the layer.
#include <gtest/gtest.h>

#include <cstring>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "core/tests/pool_test_support.h"
#include "net/core/drivers/lightweight_signature.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/signature.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::LightweightSignature;
using net::core::drivers::Local;
using net::core::drivers::Signature;

// A driver with no optional abilities at all.
class BareDriver : public Driver {
 public:
  BareDriver() : Driver(CAP_INTACT, mem::getSystemDefaultPool()) {}
  // The count shows whether a driver stacked on top passes poll() down.
  void poll() override { ++polls; }
  void send(LinkList*, const Fragment*) override {}
  int polls = 0;
};

// A signature table with two entries over a loopback driver. The size matters: tests here fill the
// table with two wrapped links and expect the third to fail.
struct TableFixture : testing::Test {
  void SetUp() override {
    Local::create(local, 4, 256, mem::getSystemDefaultPool());
    table = Signature::create(local.get(), 2, "gameData", mem::getSystemDefaultPool());
    ASSERT_TRUE(table);
    // A plain pointer that does not keep the table alive, so a test that resets table must not use
    // it afterwards.
    wrapping = table->asWrappingDriver();
  }
  cstl::RefPtr<Local> local;
  cstl::RefPtr<Signature> table;
  ext::WrappingDriver* wrapping = nullptr;
};

// The optional interfaces of the table follow the driver below. The loopback driver connects by
// name and announces links but has neither broadcast nor IPv4, and the table must answer the same.
TEST_F(TableFixture, OffersOnlyWhatTheInnerDriverHas) {
  EXPECT_EQ(table->capabilities(), local->capabilities());
  EXPECT_EQ(wrapping->getWrappedDriver(), local.get());
  EXPECT_NE(table->asStringAddressableDriver(), nullptr);
  EXPECT_NE(table->asLinksEmittingDriver(), nullptr);
  EXPECT_EQ(table->asBroadcastDriver(), nullptr);
  EXPECT_EQ(table->asIPv4Driver(), nullptr);

  // Over a driver without abilities only the wrapping interface is left, because the table
  // provides that one itself.
  cstl::RefPtr<Driver> bare = new (MEM_NEW_IN(mem::getSystemDefaultPool())) BareDriver;
  auto over = Signature::create(bare.get(), 1, "x", mem::getSystemDefaultPool());
  ASSERT_TRUE(over);
  EXPECT_EQ(over->asStringAddressableDriver(), nullptr);
  EXPECT_EQ(over->asLinksEmittingDriver(), nullptr);
  EXPECT_EQ(over->asBroadcastDriver(), nullptr);
  EXPECT_EQ(over->asIPv4Driver(), nullptr);
  EXPECT_NE(over->asWrappingDriver(), nullptr);
  over->poll();
  EXPECT_EQ(static_cast<BareDriver*>(bare.get())->polls, 1);
}

// Both entries go to end1, so the wrap of end0 finds none free. The two outer links must differ
// although they share an inner link.
TEST_F(TableFixture, WrapsUntilTheTableIsFull) {
  LinkRef end1, end0, outer1, outer2, outer3, inner;
  local->createPair(end1, end0);
  wrapping->wrapLink(outer1, end1);
  wrapping->wrapLink(outer2, end1);  // the same inner link takes a second entry
  wrapping->wrapLink(outer3, end0);
  ASSERT_TRUE(outer1 && outer2);
  EXPECT_NE(outer1, outer2);
  EXPECT_FALSE(outer3);
  EXPECT_EQ(outer1->getState(), LINK_OPEN);
  wrapping->unwrapLink(inner, outer1);
  EXPECT_EQ(inner, end1);
  // inner still holds end1 from the call before, so the null below also shows that a failed unwrap
  // clears its output.
  wrapping->unwrapLink(inner, end0);
  EXPECT_FALSE(inner);  // not one of the table's
  wrapping->wrapLink(outer3, LinkRef());
  EXPECT_FALSE(outer3);
  // outer2 is the last reference to its entry, and dropping it is what frees the entry for end0.
  outer2.reset();
  wrapping->wrapLink(outer3, end0);
  EXPECT_TRUE(outer3);  // the recycled entry serves again
}

// The layer listens on the inner link as a packets processor. Eight recorders take up the room for
// processors, so wrapping has to fail after an entry was looked for.
TEST_F(TableFixture, AnInnerLinkWithoutRoomForTheLayerIsNotWrapped) {
  LinkRef end1, end0, outer;
  local->createPair(end1, end0);
  nettest::Recorder processors[8];
  for (auto& p : processors) end1->addPacketsProcessor(&p);
  testing_output::LogCapture log("net");
  wrapping->wrapLink(outer, end1);
  EXPECT_FALSE(outer);
  // The failure must leave nothing behind: the entry is free again, and the one reference to end1
  // is the test's own.
  EXPECT_EQ(table->link(0).getState(), LINK_FREE);
  EXPECT_EQ(end1->refCount(), 1);
}

// The listener hangs on the table and the table on the loopback driver. Once the table is gone,
// the loopback driver must not call into it when a name is connected.
TEST_F(TableFixture, ADestroyedTableStopsListeningBelow) {
  nettest::Recorder listener;
  table->getIncomingLinksSource()->addLinksProcessor(&listener);
  table.reset();
  LinkRef refused;
  local->asStringAddressableDriver()->createLinkByName(refused, "peer");
  EXPECT_FALSE(refused);  // nobody is left to offer it to
  EXPECT_TRUE(listener.offered.empty());
}

// One connect uses both entries of the table. The client end is made by the loopback driver and
// wrapped on the way back, while the other end is announced to the table, wrapped and offered to
// the listener.
TEST_F(TableFixture, ConnectsByNameThroughTheInnerDriver) {
  nettest::Recorder listener;
  // The recorder holds a reference to the offered link. Without one the connect would be refused,
  // as the next test shows.
  listener.keepLinks = true;
  table->getIncomingLinksSource()->addLinksProcessor(&listener);
  LinkRef client, inner;
  table->asStringAddressableDriver()->createLinkByName(client, "peer");
  ASSERT_TRUE(client);
  EXPECT_EQ(client->driver(), table.get());
  wrapping->unwrapLink(inner, client);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->driver(), local.get());
  // The announced end came through the table too.
  ASSERT_EQ(listener.kept.size(), 1u);
  EXPECT_EQ(listener.kept[0]->driver(), table.get());
  nettest::Recorder server;
  listener.kept[0]->addPacketsProcessor(&server);
  // The two parts arrive as one packet, and the far end has taken the layer's own bytes off again.
  client->sendPair("ab", 2, "cd", 2);
  ASSERT_EQ(server.packets.size(), 1u);
  EXPECT_EQ(server.text(0), "abcd");
  // With no listener left the table stops listening on the inner driver.
  table->getIncomingLinksSource()->removeLinksProcessor(&listener);
  LinkRef refused;
  table->asStringAddressableDriver()->createLinkByName(refused, "peer");
  EXPECT_FALSE(refused);
}

TEST_F(TableFixture, AnAnnouncedLinkNobodyKeepsIsRefusedBelow) {
  nettest::Recorder listener;  // looks, keeps nothing
  table->getIncomingLinksSource()->addLinksProcessor(&listener);
  LinkRef client;
  table->asStringAddressableDriver()->createLinkByName(client, "peer");
  EXPECT_FALSE(client);
  // The link was offered, so the null client comes from nobody holding it and not from a missing
  // announcement.
  EXPECT_EQ(listener.offered.size(), 1u);
  LinkRef a, b, c, d;  // every loopback pair is free again
  local->createPair(a, b);
  local->createPair(c, d);
  EXPECT_TRUE(c);
}

// Closing the outer link closes end1, which breaks end0, which in turn breaks peer. The near side
// therefore ends as closed and the far side as broken, each with a single notification.
TEST_F(TableFixture, CloseTravelsDownAndTheStateFollowsTheInnerOnce) {
  LinkRef end1, end0, outer, peer;
  local->createPair(end1, end0);
  wrapping->wrapLink(outer, end1);
  wrapping->wrapLink(peer, end0);
  nettest::Recorder near, far;
  outer->addPacketsProcessor(&near);
  peer->addPacketsProcessor(&far);
  outer->close();
  EXPECT_EQ(end1->getState(), LINK_CLOSED);
  EXPECT_EQ(outer->getState(), LINK_CLOSED);
  EXPECT_EQ(peer->getState(), LINK_BROKEN);
  ASSERT_EQ(near.stateChanges.size(), 1u);
  ASSERT_EQ(far.stateChanges.size(), 1u);
  // The change is reported with the outer link, the one the processor was added to, and not with
  // the inner link.
  EXPECT_EQ(near.stateChanges[0].link, outer.get());
  outer->close();
  static_cast<detail::GenericLink*>(end1.get())->notifyStateChanged();  // a late notification changes nothing
  EXPECT_EQ(near.stateChanges.size(), 1u);
  EXPECT_EQ(outer->getState(), LINK_CLOSED);
}

// Sending to three wrapped links must reach the inner driver as a single send() whose list names
// the three inner links in the same order, not as three sends.
TEST_F(TableFixture, OneSendToThreeLinksPassesOneListOfThree) {
  // A recording inner driver shows what reaches it.
  struct Recording : BareDriver {
    void send(LinkList* targets, const Fragment* packet) override {
      ++sends;
      lists.clear();
      // The list is walked during the call and only the link pointers are kept, so the check does
      // not depend on how long the nodes live.
      for (LinkList* n = targets; n; n = n->next) lists.push_back(n->link);
      first = packet;
    }
    int sends = 0;
    std::vector<Link*> lists;
    const Fragment* first = nullptr;
  };
  struct Dummy : detail::ContainedGenericLink {
    using ContainedGenericLink::ContainedGenericLink;
  };
  cstl::RefPtr<Driver> inner = new (MEM_NEW_IN(mem::getSystemDefaultPool())) Recording;
  auto& recording = static_cast<Recording&>(*inner);
  Dummy links[3] = {Dummy(inner.get()), Dummy(inner.get()), Dummy(inner.get())};
  auto three = Signature::create(inner.get(), 3, "timeSync", mem::getSystemDefaultPool());
  LinkRef outer[3];
  for (int i = 0; i < 3; ++i) {
    // These links belong to no driver's table, so the test claims and opens them by hand before
    // they are wrapped.
    links[i].claim();
    links[i].setState(LINK_OPEN);
    three->asWrappingDriver()->wrapLink(outer[i], &links[i]);
    ASSERT_TRUE(outer[i]);
  }
  // Built from the tail, since each node needs the address of the next. The order to send to is
  // outer[0], outer[1], outer[2].
  LinkList n3{nullptr, outer[2].get()}, n2{&n3, outer[1].get()}, n1{&n2, outer[0].get()};
  Fragment payload{nullptr, nullptr, "p", 1};
  three->send(&n1, &payload);
  EXPECT_EQ(recording.sends, 1);
  EXPECT_EQ(recording.lists, (std::vector<Link*>{&links[0], &links[1], &links[2]}));
  // The wrapped links refer to links on this stack frame, so they and then the table are let go
  // while those links still exist.
  for (LinkRef& o : outer) o.reset();
  three.reset();
}

// A driver reached by IPv4 address and by broadcast, with two table links.
class AddressedDriver : public Driver, public ext::IPv4Driver, public ext::BroadcastDriver {
 public:
  AddressedDriver() : Driver(CAP_BOUNDARIES, mem::getSystemDefaultPool()) {}
  void poll() override {}
  void send(LinkList*, const Fragment*) override {}
  ext::IPv4Driver* asIPv4Driver() override { return this; }
  ext::BroadcastDriver* asBroadcastDriver() override { return this; }

  // Records what was asked for and then hands out the next free link. Both ways of creating a link
  // draw on the same two entries.
  void createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) override {
    lastAddress = address;
    lastPort = port;
    createBroadcastLink(out);
  }
  // Only a link whose driver is this one has an address here, which is 127.0.0.1. Null and foreign
  // links, a table's outer link among them, give kNoAddress.
  std::uint32_t getLocalAddress(const LinkRef& link) override {
    return link && link->driver() == this ? 0x7F000001u : kNoAddress;
  }
  void createBroadcastLink(LinkRef& out) override {
    // Cleared first, so that the caller gets null when both links are already claimed.
    out.reset();
    for (detail::ContainedGenericLink& link : links)
      if (link.claim()) {
        link.setState(LINK_OPEN);
        out = &link;
        return;
      }
  }

  std::uint32_t lastAddress = 0;
  std::uint16_t lastPort = 0;
  detail::ContainedGenericLink links[2] = {detail::ContainedGenericLink(this), detail::ContainedGenericLink(this)};
};

TEST(TableOverAddressesTest, CreatesThroughTheInnerDriverAndWrapsTheResult) {
  cstl::RefPtr<Driver> inner = new (MEM_NEW_IN(mem::getSystemDefaultPool())) AddressedDriver;
  auto& addressed = static_cast<AddressedDriver&>(*inner);
  // Four entries over an inner driver with two links: when the third create fails below, the table
  // still has room and the inner driver is the one that ran out.
  auto table = Signature::create(inner.get(), 4, "x", mem::getSystemDefaultPool());
  ASSERT_NE(table->asIPv4Driver(), nullptr);
  ASSERT_NE(table->asBroadcastDriver(), nullptr);
  EXPECT_EQ(table->asStringAddressableDriver(), nullptr);

  LinkRef byAddress, broadcast, third, unwrapped;
  table->asIPv4Driver()->createLink(byAddress, 0x7F000001u, 4000);
  ASSERT_TRUE(byAddress);
  EXPECT_EQ(byAddress->driver(), table.get());
  EXPECT_EQ(addressed.lastAddress, 0x7F000001u);
  EXPECT_EQ(addressed.lastPort, 4000);
  table->asWrappingDriver()->unwrapLink(unwrapped, byAddress);
  EXPECT_EQ(unwrapped.get(), &addressed.links[0]);
  // The table has to unwrap the link before it asks below. Passed on as it is, the outer link
  // would give kNoAddress, because its driver is the table.
  EXPECT_EQ(table->asIPv4Driver()->getLocalAddress(byAddress), 0x7F000001u);
  EXPECT_EQ(table->asIPv4Driver()->getLocalAddress(unwrapped), ext::IPv4Driver::kNoAddress);  // not the table's

  table->asBroadcastDriver()->createBroadcastLink(broadcast);
  ASSERT_TRUE(broadcast);
  EXPECT_EQ(broadcast->driver(), table.get());
  table->asBroadcastDriver()->createBroadcastLink(third);
  EXPECT_FALSE(third);  // the inner driver has no link left: null stays null
}

// An inner link that changes state on close but tells nobody until asked.
class QuietLink : public detail::ContainedGenericLink {
 public:
  using ContainedGenericLink::ContainedGenericLink;
  // Moves only from open to closed and leaves out the notification, so a test can look at the
  // moment between the two.
  void close() override { changeState(LINK_OPEN, LINK_CLOSED); }
};

// The outer link does not set its own state on close(). It passes the close down and changes when
// the inner link notifies, so in between the inner one is closed and the outer one still open.
TEST(TableStateTest, TheOuterStateWaitsForTheInnerNotification) {
  cstl::RefPtr<Driver> inner = new (MEM_NEW_IN(mem::getSystemDefaultPool())) BareDriver;
  QuietLink quiet(inner.get());
  quiet.claim();
  quiet.setState(LINK_OPEN);
  auto table = Signature::create(inner.get(), 1, "x", mem::getSystemDefaultPool());
  LinkRef outer;
  table->asWrappingDriver()->wrapLink(outer, &quiet);
  nettest::Recorder r;
  outer->addPacketsProcessor(&r);
  outer->close();
  EXPECT_EQ(quiet.getState(), LINK_CLOSED);
  EXPECT_EQ(outer->getState(), LINK_OPEN);
  EXPECT_TRUE(r.stateChanges.empty());
  // Notified twice on purpose: the second call finds the outer state already changed and must not
  // report again.
  quiet.notifyStateChanged();
  quiet.notifyStateChanged();
  EXPECT_EQ(outer->getState(), LINK_CLOSED);
  EXPECT_EQ(r.stateChanges.size(), 1u);
  outer.reset();
  // The test holds no LinkRef to quiet, so the count falls to zero here, where the loopback tests
  // expect one.
  EXPECT_EQ(quiet.refCount(), 0);
}

// The one-link form needs no table. The channel's reference alone keeps the layer alive, and its
// memory goes back to the pool it was created from.
TEST(LightweightTest, WrapsOneLinkAndFreesItselfIntoItsPool) {
  testsupport::RecordingHost host;
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 64, mem::getSystemDefaultPool());
  LinkRef end1, end0;
  local->createPair(end1, end0);
  LinkRef channel = LightweightSignature::create(end1, "gameData", host.ref);
  ASSERT_TRUE(channel);
  EXPECT_EQ(host.pool.live.size(), 1u);
  // driver and wrapping are plain pointers into the layer and must not be used after
  // channel.reset().
  Driver* driver = channel->driver();
  EXPECT_EQ(driver->capabilities(), local->capabilities());
  // Unlike the table, this form does not pass on connecting by name or announced links, although
  // the loopback driver below has both.
  EXPECT_EQ(driver->asStringAddressableDriver(), nullptr);
  EXPECT_EQ(driver->asLinksEmittingDriver(), nullptr);
  ext::WrappingDriver* wrapping = driver->asWrappingDriver();
  ASSERT_NE(wrapping, nullptr);
  EXPECT_EQ(wrapping->getWrappedDriver(), local.get());
  LinkRef out;
  // The layer is bound to end1 from its creation, so it accepts no further link, and unwrapping
  // works for its own channel alone.
  wrapping->wrapLink(out, end0);
  EXPECT_FALSE(out);
  wrapping->unwrapLink(out, channel);
  EXPECT_EQ(out, end1);
  wrapping->unwrapLink(out, end0);
  EXPECT_FALSE(out);

  nettest::Recorder states;
  channel->addPacketsProcessor(&states);
  // Closing the far end breaks end1, and the channel takes over that state and reports it as its
  // own.
  end0->close();
  EXPECT_EQ(channel->getState(), LINK_BROKEN);
  ASSERT_EQ(states.stateChanges.size(), 1u);
  EXPECT_EQ(states.stateChanges[0].link, channel.get());

  channel.reset();
  EXPECT_TRUE(host.pool.live.empty());
  EXPECT_EQ(end1->refCount(), 1);  // the layer let go of the inner link
}

// Three ways to fail: no inner link, no memory, and no room for a processor on the inner link.
// Each gives null instead of a link that does not work.
TEST(LightweightTest, AFullInnerLinkOrNoMemoryGivesNull) {
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 64, mem::getSystemDefaultPool());
  LinkRef end1, end0;
  local->createPair(end1, end0);
  EXPECT_FALSE(LightweightSignature::create(LinkRef(), "x", mem::getSystemDefaultPool()));
  testsupport::RecordingHost host;
  host.pool.failAllocations = 1;
  EXPECT_FALSE(LightweightSignature::create(end1, "x", host.ref));
  nettest::Recorder processors[8];
  for (auto& p : processors) end1->addPacketsProcessor(&p);
  // Set up after the first two failures, so the single line expected below belongs to the full
  // inner link.
  testing_output::LogCapture log("net");
  EXPECT_FALSE(LightweightSignature::create(end1, "x", host.ref));
  EXPECT_EQ(log.lines.size(), 1u);
  // In the last case the pool could supply memory, so this shows that whatever was taken is given
  // back on failure.
  EXPECT_TRUE(host.pool.live.empty());
}

}  // namespace
