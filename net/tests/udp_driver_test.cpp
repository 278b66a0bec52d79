// The UDP driver polled on the test's thread, against plain sockets and
// against itself, on 127.0.0.1 only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "net/core/drivers/reliable_content.h"
#include "net/core/drivers/udp.h"
#include "net/core/drivers/wrap_for_reliability.h"
#include "net/tests/net_test_support.h"
#include "net/tests/socket_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Win32Udp;
using nettest::UdpPeer;

constexpr std::uint16_t kDefaultPeerPort = 4000;

// Keeps every link it is offered and listens on it.
struct Acceptor : nettest::Recorder {
  Acceptor() { keepLinks = true; }
  void onIncomingLink(IncomingLinksSource* source, LinkRef& link) override {
    Recorder::onIncomingLink(source, link);
    // Registering during the offer is what lets the datagram that caused the link reach this
    // recorder too; tests count it as packet 0.
    link->addPacketsProcessor(this);
  }
};

std::string addressOf(Link* link) {
  char text[64];
  int n = link->describeAddress(text, sizeof text);
  return n < 0 ? "(none)" : std::string(text, static_cast<std::size_t>(n));
}

struct UdpFixture : testing::Test {
  void SetUp() override { make(4); }
  // Runs even when SetUp failed and left no driver, hence the check. It also runs for tests that
  // never registered heard, so removing an unknown processor has to be harmless. heard is declared
  // last and destroyed first, so the driver must let go of it here.
  void TearDown() override {
    if (udp) udp->removeLinksProcessor(&heard);
  }
  void make(std::uint32_t slots) {
    // Polled mode: datagrams are read only inside poll(), on the test's thread. Port 0 lets the
    // system pick a free one, which localPort() then tells. A second call replaces the driver and
    // port, so processors must be added after it.
    udp = Win32Udp::create(false, slots, 0, kDefaultPeerPort, mem::getSystemDefaultPool(),
                           sockets::kLoopbackAddress);
    ASSERT_TRUE(udp);
    port = udp->localPort();
    ASSERT_NE(port, 0);
  }
  // Here n is the total since the test began, not the number of new packets: after waiting for 1,
  // the next packet is awaited with 2.
  bool pollUntilPackets(std::size_t n) {
    return nettest::waitFor([&] { udp->poll(); }, [&] { return heard.packets.size() >= n; });
  }
  // Polls long enough for anything sent on loopback to have been read.
  void drain() {
    // The condition is never true, so the wait runs its full time; running out is the expected end
    // and the result is ignored.
    nettest::waitFor([&] { udp->poll(); }, [] { return false; }, std::chrono::milliseconds(100));
  }

  cstl::RefPtr<Win32Udp> udp;
  std::uint16_t port = 0;
  Acceptor heard;
};

TEST_F(UdpFixture, DeclaresItsAbilitiesByMode) {
  EXPECT_EQ(udp->capabilities(), CAP_BOUNDARIES | CAP_POLLED);
  EXPECT_EQ(udp->mode(), 2);
  EXPECT_NE(udp->asBroadcastDriver(), nullptr);
  EXPECT_NE(udp->asStringAddressableDriver(), nullptr);
  EXPECT_NE(udp->asLinksEmittingDriver(), nullptr);
  EXPECT_EQ(udp->asWrappingDriver(), nullptr);
  EXPECT_EQ(udp->asIPv4Driver()->getLocalAddress({}), sockets::kLoopbackAddress);
}

TEST_F(UdpFixture, APortInUseFailsTheFactory) {
  // The fixture's driver is already bound to this port and address, so the bind fails and the
  // factory gives null.
  EXPECT_FALSE(Win32Udp::create(false, 1, port, 1, mem::getSystemDefaultPool(), sockets::kLoopbackAddress));
}

TEST_F(UdpFixture, AFirstDatagramNobodyHearsIsDroppedAndItsSlotFreedAtOnce) {
  UdpPeer peer;
  peer.sendTo(port, "unheard");
  drain();
  for (std::uint32_t i = 0; i < udp->linkCount(); ++i) EXPECT_EQ(udp->link(i).getState(), LINK_FREE) << i;
  // Added only after the drain; earlier, the first datagram might still be queued and would be
  // heard.
  udp->addLinksProcessor(&heard);
  peer.sendTo(port, "heard");
  ASSERT_TRUE(pollUntilPackets(1));
  ASSERT_EQ(heard.offered.size(), 1u);
  EXPECT_EQ(heard.text(0), "heard");
  // The first slot is used again, which shows that the dropped datagram did not keep it.
  EXPECT_EQ(heard.offered[0], &udp->link(0));
}

TEST_F(UdpFixture, EveryEndpointGetsALinkOfItsOwn) {
  udp->addLinksProcessor(&heard);
  UdpPeer first, second;
  first.sendTo(port, "a1");
  second.sendTo(port, "b1");
  first.sendTo(port, "a2");
  ASSERT_TRUE(pollUntilPackets(3));
  ASSERT_EQ(heard.offered.size(), 2u);
  // Entry i of links is the link that packet i came in on. Packets 0 and 2 share a sender and so a
  // link; packet 1 came from another port and opened the second one.
  EXPECT_EQ(heard.links[0], heard.links[2]);
  EXPECT_NE(heard.links[0], heard.links[1]);
  EXPECT_EQ(addressOf(heard.links[0]), first.address());
  EXPECT_EQ(addressOf(heard.links[1]), second.address());
  EXPECT_EQ(heard.text(2), "a2");
}

TEST_F(UdpFixture, WithEverySlotTakenNewEndpointsAreDroppedAndKnownOnesStillArrive) {
  make(1);
  udp->addLinksProcessor(&heard);
  UdpPeer known, stranger;
  known.sendTo(port, "first");
  ASSERT_TRUE(pollUntilPackets(1));
  stranger.sendTo(port, "dropped");
  known.sendTo(port, "second");
  // No drain is needed: "dropped" was sent before "second", so once "second" is here the other has
  // been read and discarded.
  ASSERT_TRUE(pollUntilPackets(2));
  EXPECT_EQ(heard.offered.size(), 1u);
  EXPECT_EQ(heard.text(1), "second");
}

TEST_F(UdpFixture, AfterACloseTheNextDatagramMakesANewLink) {
  udp->addLinksProcessor(&heard);
  UdpPeer peer;
  peer.sendTo(port, "before");
  ASSERT_TRUE(pollUntilPackets(1));
  Link* closed = heard.links[0];
  closed->close();
  EXPECT_EQ(closed->getState(), LINK_CLOSED);
  peer.sendTo(port, "after");
  ASSERT_TRUE(pollUntilPackets(2));
  ASSERT_EQ(heard.offered.size(), 2u);
  // The recorder still holds the closed link, so its slot is not free and the new link to the same
  // address has to take another.
  EXPECT_NE(heard.links[1], closed);
  EXPECT_EQ(addressOf(heard.links[1]), peer.address());
}

TEST_F(UdpFixture, OfTwoLinksToOneEndpointTheEarlierSlotReceives) {
  UdpPeer peer;
  LinkRef first, second;
  // Both links name the same address and port, so only slot order can decide between them; the
  // link created first has the earlier slot.
  udp->asIPv4Driver()->createLink(first, sockets::kLoopbackAddress, peer.port());
  udp->asIPv4Driver()->createLink(second, sockets::kLoopbackAddress, peer.port());
  ASSERT_TRUE(first && second);
  nettest::Recorder onFirst, onSecond;
  first->addPacketsProcessor(&onFirst);
  second->addPacketsProcessor(&onSecond);
  peer.sendTo(port, "x");
  ASSERT_TRUE(nettest::waitFor([&] { udp->poll(); }, [&] { return !onFirst.packets.empty(); }));
  EXPECT_TRUE(onSecond.packets.empty());
  // The recorders are declared after the links and destroyed before them, so they must be taken
  // off first.
  first->removePacketsProcessor(&onFirst);
  second->removePacketsProcessor(&onSecond);
}

TEST_F(UdpFixture, ADatagramTooLongForTheBufferIsDroppedAndTheNextArrives) {
  testing_output::LogCapture log("net");
  udp->addLinksProcessor(&heard);
  UdpPeer peer;
  peer.sendTo(port, std::string(Win32Udp::kReceiveSize, 'y'));
  ASSERT_TRUE(pollUntilPackets(1));
  // A datagram of exactly the receive size is still whole, and nothing is logged; the limit is
  // crossed only by a longer one.
  EXPECT_EQ(heard.packets[0].size(), Win32Udp::kReceiveSize);
  EXPECT_TRUE(log.lines.empty());
  // Both fit the socket's buffer at once: 16 KiB, doubled by the system.
  peer.sendTo(port, std::string(9000, 'x'));
  peer.sendTo(port, "next");
  ASSERT_TRUE(pollUntilPackets(2));
  EXPECT_EQ(heard.text(1), "next");
  // The count stays at two: the 9000 bytes were not delivered cut down to the receive size either.
  EXPECT_EQ(heard.packets.size(), 2u);
  EXPECT_NE(log.text().find("over 8192 bytes is dropped"), std::string::npos);
}

TEST_F(UdpFixture, SendsOneDatagramAndHearsTheReplyOnTheSameLink) {
  auto other = Win32Udp::create(false, 2, 0, 1, mem::getSystemDefaultPool(), sockets::kLoopbackAddress);
  ASSERT_TRUE(other);
  Acceptor server;
  other->addLinksProcessor(&server);
  LinkRef client;
  udp->asIPv4Driver()->createLink(client, sockets::kLoopbackAddress, other->localPort());
  ASSERT_TRUE(client);
  EXPECT_EQ(addressOf(client.get()), "127.0.0.1:" + std::to_string(other->localPort()));
  nettest::Recorder replies;
  client->addPacketsProcessor(&replies);
  // The three pieces leave as one datagram, so the other side gets a single "hello" rather than
  // three packets.
  client->sendTriple("he", 2, "ll", 2, "o", 1);
  ASSERT_TRUE(nettest::waitFor([&] { other->poll(); }, [&] { return !server.packets.empty(); }));
  EXPECT_EQ(server.text(0), "hello");
  server.links[0]->send("back", 4);
  // The reply comes from the address the client link was created for, and so is matched to that
  // link.
  ASSERT_TRUE(nettest::waitFor([&] { udp->poll(); }, [&] { return !replies.packets.empty(); }));
  EXPECT_EQ(replies.text(0), "back");
  EXPECT_TRUE(heard.offered.empty());
  client->removePacketsProcessor(&replies);
  other->removeLinksProcessor(&server);
}

TEST_F(UdpFixture, APacketOfMoreThanSixtyFourRangesIsRefused) {
  testing_output::LogCapture log("net");
  UdpPeer peer;
  LinkRef link;
  udp->asIPv4Driver()->createLink(link, sockets::kLoopbackAddress, peer.port());
  auto sendRanges = [&](int count) {
    // Sized once and not grown afterwards, because the ranges point at one another inside the
    // vector. The last has a null next.
    std::vector<Fragment> ranges(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      ranges[static_cast<std::size_t>(i)] = {nullptr, i + 1 < count ? &ranges[static_cast<std::size_t>(i) + 1] : nullptr,
                                             "r", 1};
    LinkList target{nullptr, link.get()};
    udp->send(&target, ranges.data());
  };
  // The refused packet goes first. Had it been cut to 64 ranges or split, the peer would receive
  // something besides the one datagram of 64 characters, and one of the two receives below would
  // fail.
  sendRanges(65);
  sendRanges(64);
  EXPECT_EQ(peer.receive(), std::string(64, 'r'));
  EXPECT_EQ(peer.receive(std::chrono::milliseconds(50)), "");
  EXPECT_NE(log.text().find("more than 64 ranges"), std::string::npos);
}

TEST_F(UdpFixture, TheBroadcastLinkGoesToEveryHostOnTheDefaultPort) {
  LinkRef broadcast;
  udp->asBroadcastDriver()->createBroadcastLink(broadcast);
  ASSERT_TRUE(broadcast);
  // Never sent on: it would leave the machine.
  EXPECT_EQ(addressOf(broadcast.get()), "255.255.255.255:4000");
  EXPECT_EQ(broadcast->getState(), LINK_OPEN);
}

TEST_F(UdpFixture, ADescriptionOneCharacterTooLongForTheBufferIsRefused) {
  LinkRef link;
  udp->asIPv4Driver()->createLink(link, sockets::kLoopbackAddress, 4000);
  const std::string text = "127.0.0.1:4000";
  char buffer[32];
  // The text has 14 characters, so 15 bytes just hold it with its terminator, while the result is
  // 14.
  EXPECT_EQ(link->describeAddress(buffer, static_cast<unsigned>(text.size() + 1)), static_cast<int>(text.size()));
  EXPECT_EQ(std::string(buffer), text);
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(link->describeAddress(buffer, static_cast<unsigned>(text.size())), -1);
  // With a stated size of 14, index 14 is the first byte beyond it; the '#' must survive,
  // terminator included.
  EXPECT_EQ(buffer[text.size()], '#');
}

struct AddressTextCase {
  std::string text;
  const char* address;  // null: refused
};

// Each case runs on a fresh driver from SetUp, so its slots start out free.
class AddressText : public UdpFixture, public testing::WithParamInterface<AddressTextCase> {};

TEST_P(AddressText, GivesTheLinkOrNull) {
  LinkRef link;
  udp->asStringAddressableDriver()->createLinkByName(link, GetParam().text.c_str());
  if (!GetParam().address) {
    // The streamed text is evaluated only when the expectation fails, so addressOf is not called
    // on a null link.
    EXPECT_FALSE(link) << addressOf(link.get());
    // A refused text must not leave a slot taken, or repeated bad names would use them all up.
    for (std::uint32_t i = 0; i < udp->linkCount(); ++i) EXPECT_EQ(udp->link(i).getState(), LINK_FREE);
    return;
  }
  ASSERT_TRUE(link);
  EXPECT_EQ(addressOf(link.get()), GetParam().address);
}

// The longest text taken: 1023 characters, the port written with leading zeros.
std::string longest() { return "127.0.0.1:" + std::string(1023 - 12, '0') + "80"; }

// Ports run from 1 to 65535. 65536 and 65537 would wrap to 0 and 1 in 16 bits, so they check that
// the range is tested before narrowing. The last text has 1024 characters and would read as port
// 800, a valid one, so its length alone refuses it.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressText,
    testing::Values(AddressTextCase{"127.0.0.1", "127.0.0.1:4000"},
                    AddressTextCase{"127.0.0.1:5", "127.0.0.1:5"},
                    AddressTextCase{"127.0.0.1:65535", "127.0.0.1:65535"},
                    AddressTextCase{"localhost:81", "127.0.0.1:81"},
                    AddressTextCase{"127.0.0.1:0", nullptr},
                    AddressTextCase{"127.0.0.1:65536", nullptr},
                    AddressTextCase{"127.0.0.1:65537", nullptr},
                    AddressTextCase{"127.0.0.1:", nullptr},
                    AddressTextCase{"127.0.0.1:x1", nullptr},
                    AddressTextCase{"127.0.0.1:1x", nullptr},
                    AddressTextCase{"127.0.0.1:-1", nullptr},
                    AddressTextCase{"127.0.0.1:1:2", nullptr},
                    AddressTextCase{longest(), "127.0.0.1:80"},
                    AddressTextCase{longest() + "0", nullptr}));

TEST_F(UdpFixture, ContentChecksRideOnTopEndToEnd) {
  auto other = Win32Udp::create(false, 2, 0, 1, mem::getSystemDefaultPool(), sockets::kLoopbackAddress);
  ASSERT_TRUE(other);
  DriverRef near = drivers::wrapForReliability(udp.get(), CAP_INTACT | CAP_BOUNDARIES, 2, mem::getSystemDefaultPool());
  DriverRef far = drivers::wrapForReliability(other.get(), CAP_INTACT | CAP_BOUNDARIES, 2, mem::getSystemDefaultPool());
  // The UDP driver does not declare CAP_INTACT, so asking for it must put a content layer on top.
  ASSERT_TRUE(dynamic_cast<drivers::ReliableContent*>(near.get()));
  Acceptor server;
  far->asLinksEmittingDriver()->getIncomingLinksSource()->addLinksProcessor(&server);
  LinkRef client;
  near->asIPv4Driver()->createLink(client, sockets::kLoopbackAddress, other->localPort());
  ASSERT_TRUE(client);
  client->send("checked", 7);
  // Polling the wrapper also polls the driver below it. The text arrives exactly as sent, without
  // anything the layer added for its check.
  ASSERT_TRUE(nettest::waitFor([&] { far->poll(); }, [&] { return !server.packets.empty(); }));
  EXPECT_EQ(server.text(0), "checked");
  // A datagram without a valid check never reaches the layer's processors.
  UdpPeer stranger;
  stranger.sendTo(other->localPort(), "no check here");
  // The empty datagram covers the case where there are no bytes at all to hold a check.
  stranger.sendTo(other->localPort(), "");

  nettest::waitFor([&] { far->poll(); }, [] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(server.packets.size(), 1u);
  // server is declared after far and destroyed before it, so it must be unregistered first.
  far->asLinksEmittingDriver()->getIncomingLinksSource()->removeLinksProcessor(&server);
}

}  // namespace
