// The TCP drivers without threads, polled on the test's thread, against plain
// sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "net/core/drivers/socket_tcp.h"
#include "net/tests/net_test_support.h"
#include "net/tests/socket_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::SocketTcpBase;
using net::core::drivers::Win32TcpClient;
using net::core::drivers::Win32TcpServer;
using nettest::TcpPeer;

// Runs the TCP server and client drivers on the test's own thread against plain loopback sockets.
// Nothing is accepted or read until a test polls, so most checks alternate a poll with a condition
// under a time limit. The server fixture offers accepted links to a recorder that keeps them and
// listens on them; the client fixture connects to a plain listener. Between them the tests cover
// the limits on links, buffers and ranges, the ways a link ends, and the release of slots after
// failures.
mem::PoolRef pool() { return mem::getSystemDefaultPool(); }

// Port 0 lets the system choose a free one; tests read it back with localPort().
cstl::RefPtr<Win32TcpServer> makeServer(std::uint32_t slots, std::uint32_t bufferSize = 0) {
  return Win32TcpServer::create(false, slots, 0, bufferSize, false, pool(), sockets::kLoopbackAddress);
}

// Keeps every link it is offered and listens on it.
struct Acceptor : nettest::Recorder {
  Acceptor() { keepLinks = true; }
  void onIncomingLink(IncomingLinksSource* source, LinkRef& link) override {
    Recorder::onIncomingLink(source, link);
    // Added during the offer, so the listener is in place before a later poll reads the first
    // bytes.
    link->addPacketsProcessor(this);
  }
  // TCP keeps the order of bytes but not the borders between sends, so tests compare the joined
  // text and not single packets.
  std::string bytes() const {
    std::string all;
    for (const auto& p : packets) all.append(p.begin(), p.end());
    return all;
  }
};

struct ServerFixture : testing::Test {
  void SetUp() override { make(2); }
  void TearDown() override {
    // The recorder is destroyed before the server, being declared after it, so it is detached
    // here.
    if (server) server->removeLinksProcessor(&heard);
  }
  void make(std::uint32_t slots, std::uint32_t bufferSize = 0) {
    // Tests may call this again for another size; the old server lets go of the recorder before it
    // is replaced.
    if (server) server->removeLinksProcessor(&heard);
    server = makeServer(slots, bufferSize);
    ASSERT_TRUE(server);
    server->addLinksProcessor(&heard);
  }
  // Connects a peer and polls until the server offers its link.
  Link* accept(TcpPeer& peer) {
    // Compared with the count afterwards, so a second accept in the same test waits for its own
    // link and not an earlier one.
    std::size_t before = heard.offered.size();
    // This succeeds before the server has polled, because the system completes the connection in
    // the listen queue.
    if (!peer.connect(server->localPort())) return nullptr;
    bool offered = nettest::waitFor([&] { server->pollIncomingLinks(); }, [&] { return heard.offered.size() > before; });
    return offered ? heard.offered.back() : nullptr;
  }
  bool pollUntil(std::function<bool()> done) { return nettest::waitFor([&] { server->poll(); }, done); }

  cstl::RefPtr<Win32TcpServer> server;
  Acceptor heard;
};

struct OptionsCase {
  std::uint32_t bufferSize;
  std::uint32_t socketBuffers;
  std::uint32_t readSize;
};

class BufferSizes : public testing::TestWithParam<OptionsCase> {};

TEST_P(BufferSizes, GiveTheSocketBuffersAndTheReadSize) {
  const OptionsCase& c = GetParam();
  auto client = Win32TcpClient::create(false, 1, 1, c.bufferSize, true, pool());
  ASSERT_TRUE(client);
  const SocketTcpBase::Options& o = client->options();
  EXPECT_TRUE(o.noDelay);
  EXPECT_EQ(o.socketReceiveBuffer, c.socketBuffers);
  EXPECT_EQ(o.socketSendBuffer, c.socketBuffers);
  EXPECT_EQ(o.readSize, c.readSize);
}

// A size of 0 leaves the socket buffers at 0 in the options and reads up to 65535 bytes. Other
// sizes serve for all three values up to 0x100000: 1000 stays 1000, while 4194304 is cut to
// 1048576.
INSTANTIATE_TEST_SUITE_P(Table, BufferSizes,
                         testing::Values(OptionsCase{0, 0, 65535}, OptionsCase{1000, 1000, 1000},
                                         OptionsCase{0x100000, 0x100000, 0x100000},
                                         OptionsCase{4u << 20, 0x100000, 0x100000}));

TEST(TcpFactories, RefuseMoreThanSixtyFourLinks) {
  EXPECT_TRUE(Win32TcpClient::create(false, 64, 1, 0, false, pool()));
  EXPECT_FALSE(Win32TcpClient::create(false, 65, 1, 0, false, pool()));
  EXPECT_TRUE(makeServer(64));
  EXPECT_FALSE(makeServer(65));
}

TEST_F(ServerFixture, DeclaresThePolledAbilities) {
  EXPECT_EQ(server->capabilities(), CAP_INTACT | CAP_ORDERED | CAP_LOSSLESS | CAP_POLLED);
  EXPECT_EQ(server->mode(), 1);
  EXPECT_NE(server->asLinksEmittingDriver(), nullptr);
  EXPECT_EQ(server->asIPv4Driver(), nullptr);
  auto client = Win32TcpClient::create(false, 1, 1, 0, false, pool());
  EXPECT_EQ(client->capabilities(), server->capabilities());
  EXPECT_NE(client->asIPv4Driver(), nullptr);
  EXPECT_NE(client->asStringAddressableDriver(), nullptr);
  EXPECT_EQ(client->asLinksEmittingDriver(), nullptr);
}

TEST_F(ServerFixture, APortInUseFailsTheFactory) {
  // The fixture's server is already listening on this port, so the factory gives null.
  EXPECT_FALSE(Win32TcpServer::create(false, 1, server->localPort(), 0, false, pool(), sockets::kLoopbackAddress));
}

TEST_F(ServerFixture, APolledDriverReceivesOnlyWhenPolled) {
  TcpPeer peer;
  Link* link = accept(peer);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->getState(), LINK_OPEN);
  ASSERT_TRUE(peer.send("abc"));
  // Gives the bytes time to reach the socket, so a driver that read without a poll would be
  // caught.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(heard.packets.empty());
  ASSERT_TRUE(pollUntil([&] { return heard.bytes() == "abc"; }));
}

TEST_F(ServerFixture, APeerThatClosesBreaksTheLinkOnce) {
  TcpPeer peer;
  Link* link = accept(peer);
  ASSERT_TRUE(link);
  peer.closeNow();
  ASSERT_TRUE(pollUntil([&] { return !heard.stateChanges.empty(); }));
  // Further polls must not report the same end again.
  for (int i = 0; i < 5; ++i) server->poll();
  ASSERT_EQ(heard.stateChanges.size(), 1u);
  EXPECT_EQ(heard.stateChanges[0].state, LINK_BROKEN);
  EXPECT_EQ(link->getState(), LINK_BROKEN);
  // On a broken link both calls are without effect: the state doesn't turn to closed and no second
  // change is told.
  link->send("skipped", 7);
  link->close();
  EXPECT_EQ(link->getState(), LINK_BROKEN);
  EXPECT_EQ(heard.stateChanges.size(), 1u);
}

// The server isn't polled after the peer closes, so the send itself has to find the break and tell
// the listener. Writing to a reset socket raises SIGPIPE by default, which would end the test
// process.
TEST_F(ServerFixture, ASendAfterThePeerClosedBreaksTheLinkWithoutASignal) {
  TcpPeer peer;
  Link* link = accept(peer);
  ASSERT_TRUE(link);
  peer.closeNow();
  // The first sends may still be taken; the peer's reset then fails one.
  const std::string chunk(1000, 'x');
  ASSERT_TRUE(nettest::waitFor([&] { link->send(chunk.data(), static_cast<unsigned>(chunk.size())); },
                               [&] { return link->getState() != LINK_OPEN; }));
  EXPECT_EQ(link->getState(), LINK_BROKEN);
  ASSERT_EQ(heard.stateChanges.size(), 1u);
  EXPECT_EQ(heard.stateChanges[0].state, LINK_BROKEN);
}

TEST_F(ServerFixture, CloseTellsOnceAndTheSecondDoesNothing) {
  TcpPeer peer;
  Link* link = accept(peer);
  ASSERT_TRUE(link);
  link->close();
  EXPECT_EQ(link->getState(), LINK_CLOSED);
  link->close();
  ASSERT_EQ(heard.stateChanges.size(), 1u);
  EXPECT_EQ(heard.stateChanges[0].state, LINK_CLOSED);
  EXPECT_TRUE(peer.seesEnd());
  char text[32];
  // A closed link no longer has an address to describe.
  EXPECT_EQ(link->describeAddress(text, sizeof text), -1);
}

TEST_F(ServerFixture, AFullServerClosesAFurtherConnectionAtOnce) {
  make(1);
  TcpPeer first, second;
  ASSERT_TRUE(accept(first));
  // The connection is made by the system even though the one slot is taken; the server closes it
  // on accepting.
  ASSERT_TRUE(second.connect(server->localPort()));
  // Polling and looking share one thread, so each look lasts just 1 ms before the next poll.
  EXPECT_TRUE(nettest::waitFor([&] { server->pollIncomingLinks(); },
                               [&] { return second.seesEnd(std::chrono::milliseconds(1)); }));
  EXPECT_EQ(heard.offered.size(), 1u);
  ASSERT_TRUE(first.send("still"));
  ASSERT_TRUE(pollUntil([&] { return heard.bytes() == "still"; }));
}

TEST_F(ServerFixture, AConnectionNobodyHearsIsClosedAndItsSlotFreed) {
  server->removeLinksProcessor(&heard);
  TcpPeer peer;
  ASSERT_TRUE(peer.connect(server->localPort()));
  EXPECT_TRUE(nettest::waitFor([&] { server->pollIncomingLinks(); },
                               [&] { return peer.seesEnd(std::chrono::milliseconds(1)); }));
  // No slot may stay taken by a link that nobody received.
  for (std::uint32_t i = 0; i < server->linkCount(); ++i) EXPECT_EQ(server->link(i).getState(), LINK_FREE);
}

struct ReadSizeCase {
  std::uint32_t bufferSize;
  std::size_t largestPiece;
  std::size_t sent;
};

class ReadSizes : public ServerFixture, public testing::WithParamInterface<ReadSizeCase> {};

TEST_P(ReadSizes, NoPieceIsLongerThanTheReadSize) {
  make(1, GetParam().bufferSize);
  TcpPeer peer;
  ASSERT_TRUE(accept(peer));
  std::string sent(GetParam().sent, '\0');
  // The second term shifts the pattern so that it doesn't repeat every 256 bytes: byte 0 is 0, but
  // byte 256 is 1. Lost or swapped pieces therefore change the text.
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 31 + i / 251);
  // No poll runs during this send, so the system's socket buffers have to hold the whole text.
  ASSERT_TRUE(peer.send(sent));
  std::size_t received = 0;
  ASSERT_TRUE(nettest::waitFor(
      [&] {
        // One read a link per poll.
        for (int i = 0; i < 64; ++i) server->poll();
      },
      [&] {
        // Counted afresh on each check, since the recorder keeps the earlier pieces.
        received = 0;
        for (const auto& p : heard.packets) received += p.size();
        return received == sent.size();
      }));
  EXPECT_EQ(heard.bytes(), sent);
  std::size_t largest = 0;
  for (const auto& p : heard.packets) largest = std::max(largest, p.size());
  // Just an upper bound, as a read may return fewer bytes than it asked for.
  EXPECT_LE(largest, GetParam().largestPiece);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadSizes, testing::Values(ReadSizeCase{0, 65535, 200000}, ReadSizeCase{1000, 1000, 20000}));

struct ClientFixture : testing::Test {
  void SetUp() override {
    port = listener.listen();
    // Two slots, the listener's port as the default, and 200 ms as the limit for connecting.
    client = Win32TcpClient::create(false, 2, port, 0, true, pool(), 200);
    ASSERT_TRUE(client);
  }
  TcpPeer listener;
  std::uint16_t port = 0;
  cstl::RefPtr<Win32TcpClient> client;
};

TEST_F(ClientFixture, ConnectsByAddressAndByText) {
  LinkRef byAddress, byText;
  // Port 0 stands for the driver's default port, as the described address below shows.
  client->asIPv4Driver()->createLink(byAddress, sockets::kLoopbackAddress, 0);
  ASSERT_TRUE(byAddress);
  EXPECT_EQ(byAddress->getState(), LINK_OPEN);
  char text[32];
  int n = byAddress->describeAddress(text, sizeof text);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(n > 0 ? n : 0)), "127.0.0.1:" + std::to_string(port));
  // A buffer of exactly the text's length is refused; it must be longer than the text.
  EXPECT_EQ(byAddress->describeAddress(text, static_cast<unsigned>(n)), -1);
  EXPECT_EQ(client->asIPv4Driver()->getLocalAddress(byAddress), sockets::kLoopbackAddress);
  client->asStringAddressableDriver()->createLinkByName(byText, ("127.0.0.1:" + std::to_string(port)).c_str());
  ASSERT_TRUE(byText);
  LinkRef third;
  // Both slots are still held by the two links above, so there is none for a third.
  client->asIPv4Driver()->createLink(third, sockets::kLoopbackAddress, port);
  EXPECT_FALSE(third);
}

TEST_F(ClientFixture, ARefusedConnectionGivesNullAndFreesTheSlot) {
  // With the listener gone, the system refuses connections to its port.
  listener.closeNow();
  LinkRef link;
  client->asIPv4Driver()->createLink(link, sockets::kLoopbackAddress, port);
  EXPECT_FALSE(link);
  for (std::uint32_t i = 0; i < client->linkCount(); ++i) EXPECT_EQ(client->link(i).getState(), LINK_FREE);
}

TEST_F(ClientFixture, RefusesTextsItCannotTake) {
  // Port 65537 would become 1 if cut to 16 bits. Port 0 is refused in a text, although createLink
  // takes it as the default port.
  const std::string texts[] = {"127.0.0.1:0", "127.0.0.1:65537", "127.0.0.1:", std::string(1024, '1')};
  for (const std::string& text : texts) {
    LinkRef link;
    client->asStringAddressableDriver()->createLinkByName(link, text.c_str());
    EXPECT_FALSE(link) << text;
  }
}

TEST_F(ClientFixture, AConnectThatIsNeverAnsweredFailsAtItsTimeOut) {
  // The listener's queue takes one connection; the next waits for an answer.
  TcpPeer filler;
  listener.closeNow();
  TcpPeer full;
  std::uint16_t fullPort = full.listen(0);
  // Fills the one waiting place and is never accepted, so the next connection gets no answer.
  ASSERT_TRUE(filler.connect(fullPort));
  auto start = nettest::Clock::now();
  LinkRef link;
  client->asIPv4Driver()->createLink(link, sockets::kLoopbackAddress, fullPort);
  auto waited = nettest::Clock::now() - start;
  EXPECT_FALSE(link);
  // Slightly under the fixture's 200 ms to allow for timer rounding; the upper bound shows that
  // the system's much longer time-out wasn't used.
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(ClientFixture, APacketOfMoreThanSixtyFourRangesIsRefusedAndTheLinkStaysOpen) {
  testing_output::LogCapture log("net");
  LinkRef link;
  client->asIPv4Driver()->createLink(link, sockets::kLoopbackAddress, port);
  ASSERT_TRUE(link);
  // One more than the 64 that a packet may have; each range points to the next and the last to
  // null.
  std::vector<Fragment> ranges(65);
  for (std::size_t i = 0; i < ranges.size(); ++i)
    ranges[i] = {nullptr, i + 1 < ranges.size() ? &ranges[i + 1] : nullptr, "r", 1};
  LinkList target{nullptr, link.get()};
  // Sent through the driver, which takes the chain of ranges as it stands.
  client->send(&target, ranges.data());
  EXPECT_EQ(link->getState(), LINK_OPEN);
  EXPECT_NE(log.text().find("more than 64 ranges"), std::string::npos);
}

}  // namespace
