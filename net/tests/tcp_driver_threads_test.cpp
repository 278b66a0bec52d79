// The TCP drivers with their read and accept threads, on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/socket_tcp.h"
#include "net/core/drivers/wrap_for_reliability.h"
#include "net/tests/socket_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Win32TcpClient;
using net::core::drivers::Win32TcpServer;
using nettest::TcpPeer;

mem::PoolRef pool() { return mem::getSystemDefaultPool(); }

TEST(TcpThreads, DeclareTheThreadedAbilities) {
  auto server = Win32TcpServer::create(true, 1, 0, 0, false, pool(), sockets::kLoopbackAddress);
  auto client = Win32TcpClient::create(true, 1, 1, 0, false, pool());
  ASSERT_TRUE(server && client);
  EXPECT_EQ(server->capabilities(), CAP_INTACT | CAP_ORDERED | CAP_LOSSLESS);
  EXPECT_EQ(server->mode(), 0);
  EXPECT_EQ(client->capabilities(), CAP_INTACT | CAP_ORDERED | CAP_LOSSLESS);
}

TEST(TcpThreads, MessagesCrossWholeWithBoundariesOnTop) {
  auto server = Win32TcpServer::create(true, 2, 0, 0, true, pool(), sockets::kLoopbackAddress);
  auto client = Win32TcpClient::create(true, 2, server->localPort(), 0, true, pool());
  ASSERT_TRUE(server && client);
  DriverRef serverSide = drivers::wrapForReliability(server.get(), CAP_BOUNDARIES, 2, pool());
  DriverRef clientSide = drivers::wrapForReliability(client.get(), CAP_BOUNDARIES, 2, pool());
  nettest::LockedRecorder atServer, atClient;
  IncomingLinksSource* source = serverSide->asLinksEmittingDriver()->getIncomingLinksSource();
  source->addLinksProcessor(&atServer);
  LinkRef link;
  clientSide->asStringAddressableDriver()->createLinkByName(link, "127.0.0.1");
  ASSERT_TRUE(link);
  link->addPacketsProcessor(&atClient);
  std::vector<std::string> sent;
  for (std::size_t size : {0u, 1u, 8193u, 100000u, 3u}) {
    std::string m(size, '\0');
    for (std::size_t i = 0; i < size; ++i) m[i] = static_cast<char>(i * 13 + size);
    link->send(m.data(), static_cast<unsigned>(m.size()));
    sent.push_back(m);
  }
  ASSERT_TRUE(atServer.waitUntil([&](auto& r) { return r.packets_.size() == sent.size(); }));
  EXPECT_EQ(atServer.packets(), sent);
  std::vector<LinkRef> accepted = atServer.takeKept();
  ASSERT_EQ(accepted.size(), 1u);
  accepted[0]->send("reply", 5);
  ASSERT_TRUE(atClient.waitUntil([](auto& r) { return r.packets_.size() == 1; }));
  EXPECT_EQ(atClient.packets()[0], "reply");

  // The client going away breaks the server's link, once.
  link->removePacketsProcessor(&atClient);
  link->close();
  ASSERT_TRUE(atServer.waitUntil([](auto& r) { return !r.states_.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(atServer.states(), std::vector<std::int32_t>{LINK_BROKEN});
  accepted[0]->removePacketsProcessor(&atServer);
  source->removeLinksProcessor(&atServer);
}

TEST(TcpThreads, DriversWithoutLinksAreDestroyedAtOnce) {
  auto server = Win32TcpServer::create(true, 1, 0, 0, false, pool(), sockets::kLoopbackAddress);
  auto client = Win32TcpClient::create(true, 1, 1, 0, false, pool());
  ASSERT_TRUE(server && client);
  // A link opened and closed again leaves the read thread asleep on an empty set.
  TcpPeer peer;
  LinkRef link;
  std::uint16_t port = peer.listen();
  client->asIPv4Driver()->createLink(link, sockets::kLoopbackAddress, port);
  ASSERT_TRUE(link);
  link.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto start = nettest::Clock::now();
  server = nullptr;
  EXPECT_LT(nettest::Clock::now() - start, std::chrono::milliseconds(100));
  start = nettest::Clock::now();
  client = nullptr;
  EXPECT_LT(nettest::Clock::now() - start, std::chrono::milliseconds(100));
}

TEST(TcpThreads, DestroyingTheDriverEndsAConnectThatIsNeverAnswered) {
  TcpPeer full, filler;
  std::uint16_t port = full.listen(0);
  ASSERT_TRUE(filler.connect(port));
  auto client = Win32TcpClient::create(true, 1, port, 0, false, pool());
  ASSERT_TRUE(client);
  ext::IPv4Driver* connector = client->asIPv4Driver();
  LinkRef link;
  std::atomic<bool> returned{false};
  std::thread connecting([&] {
    connector->createLink(link, sockets::kLoopbackAddress, 0);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned.load());
  auto start = nettest::Clock::now();
  client = nullptr;
  EXPECT_LT(nettest::Clock::now() - start, std::chrono::milliseconds(100));
  connecting.join();
  EXPECT_FALSE(link);
}

TEST(TcpThreads, AbortingEndsAConnectThatIsNeverAnsweredAndRefusesLaterOnes) {
  TcpPeer full, filler, open;
  std::uint16_t port = full.listen(0);
  ASSERT_TRUE(filler.connect(port));
  std::uint16_t openPort = open.listen();
  auto client = Win32TcpClient::create(true, 2, port, 0, false, pool());
  ASSERT_TRUE(client);
  LinkRef link;
  std::atomic<bool> returned{false};
  std::thread connecting([&] {
    client->createLink(link, sockets::kLoopbackAddress, 0);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned.load());
  auto start = nettest::Clock::now();
  client->abortConnects();
  connecting.join();
  EXPECT_LT(nettest::Clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_FALSE(link);
  client->createLink(link, sockets::kLoopbackAddress, openPort);
  EXPECT_FALSE(link);
}

// The read thread's poll still holds the socket when this side closes the
// link: the peer must see the end all the same, without waiting for the poll.
TEST(TcpThreads, ThePeerSeesALinkClosedHereAtOnce) {
  auto server = Win32TcpServer::create(true, 1, 0, 0, false, pool(), sockets::kLoopbackAddress);
  ASSERT_TRUE(server);
  nettest::LockedRecorder recorder;
  server->asLinksEmittingDriver()->getIncomingLinksSource()->addLinksProcessor(&recorder);
  TcpPeer peer;
  ASSERT_TRUE(peer.connect(server->localPort()));
  ASSERT_TRUE(recorder.waitUntil([](auto& r) { return r.kept_.size() == 1; }));
  std::vector<LinkRef> accepted = recorder.takeKept();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  accepted[0]->close();
  EXPECT_TRUE(peer.seesEnd(std::chrono::milliseconds(400)));
}

// An owner that lets go of everything when its link breaks: the references
// the read thread holds while it tells the link are then the last, and the
// driver goes on that thread, which must end without touching it again.
TEST(TcpThreads, ADriverWhoseLastReferenceGoesOnItsReadThreadLetsItEnd) {
  struct LastOwner : IncomingPacketsProcessor {
    void onPacket(const LinkRef&, const void*, unsigned) override {}
    void onLinkStateChanged(const LinkRef&) override {
      link.reset();
      driver = nullptr;
      toldOnce.store(true);
    }
    LinkRef link;
    DriverRef driver;
    std::atomic<bool> toldOnce{false};
  } owner;
  TcpPeer peer;
  std::uint16_t port = peer.listen();
  owner.driver = Win32TcpClient::create(true, 1, port, 0, false, pool());
  ASSERT_TRUE(owner.driver);
  owner.driver->asIPv4Driver()->createLink(owner.link, sockets::kLoopbackAddress, port);
  ASSERT_TRUE(owner.link);
  ASSERT_TRUE(owner.link->addPacketsProcessor(&owner));
  // The connection waits in the backlog; closing the listener resets it.
  peer.closeNow();
  ASSERT_TRUE(nettest::waitFor([&] { return owner.toldOnce.load(); }));
  // Time for the read thread to finish the driver and end.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// An owner that lets go of the server when it is offered a link, and keeps
// none: the offered link then holds the driver's last reference, and the
// driver goes on the accept thread, which must end without touching it again.
TEST(TcpThreads, AServerWhoseLastReferenceGoesOnItsAcceptThreadLetsItEnd) {
  struct LastOwner : IncomingLinksProcessor {
    void onIncomingLink(IncomingLinksSource*, LinkRef&) override {
      driver = nullptr;
      offered.store(true);
    }
    DriverRef driver;
    std::atomic<bool> offered{false};
  };
  // Which thread lets go last is a race: a few rounds make this one likely.
  for (int round = 0; round < 8; ++round) {
    LastOwner owner;
    auto server = Win32TcpServer::create(true, 1, 0, 0, false, pool(), sockets::kLoopbackAddress);
    ASSERT_TRUE(server);
    std::uint16_t port = server->localPort();
    ASSERT_TRUE(server->asLinksEmittingDriver()->getIncomingLinksSource()->addLinksProcessor(&owner));
    owner.driver = server.get();
    server = nullptr;
    TcpPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(nettest::waitFor([&] { return owner.offered.load(); })) << round;
    EXPECT_TRUE(peer.seesEnd()) << round;
    // Time for the accept thread to finish the driver and end.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace
