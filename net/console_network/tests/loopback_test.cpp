// Console-network servers and clients over 127.0.0.1, with the drivers' threads.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/net/core/sockets.h"
#include "net/console_network/client.h"
#include "net/console_network/game/game_server.h"
#include "net/console_network/server.h"
#include "net/console_network/server_tcp.h"
#include "net/console_network/system.h"
#include "net/tests/socket_test_support.h"

namespace {

using con::SETTINGS;

// What the servers and clients of a test heard, from any thread.
struct Events {
  // The condition runs with the lock held, so it reads the fields directly; calling read() inside
  // it would lock the same non-recursive mutex twice. The result is false when the condition still
  // fails after kPatience.
  template <typename Ready>
  bool waitUntil(Ready ready) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, nettest::kPatience, ready);
  }
  template <typename Change>
  void record(Change change) {
    // The change and the wake-up happen under one lock, so a waiter cannot miss a change between
    // testing its condition and going to sleep.
    std::lock_guard guard(lock);
    change();
    changed.notify_all();
  }
  // What a server's handler hears, and what any side receives.
  void clientConnected(const SETTINGS& info, std::int32_t client) {
    // Index and settings go in as one change, so a test that has waited for either list to grow
    // can read the matching entry of the other.
    record([&] {
      connected.push_back(client);
      infos.push_back(info);
    });
  }
  void receivedFrom(std::int32_t client, const void* data, std::uint32_t size) {
    record([&] { received.emplace_back(client, std::string(static_cast<const char*>(data), size)); });
  }
  template <typename T>
  T read(T Events::*field) {
    // Returns a copy made under the lock, so the test can compare it while driver threads go on
    // appending.
    std::lock_guard guard(lock);
    return this->*field;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<std::int32_t, std::string>> received;  // client index (-1 at a client), bytes
  std::vector<std::int32_t> connected;
  std::vector<SETTINGS> infos;
  // The argument of each onConnected call, in order.
  std::vector<bool> connects;
  int disconnects = 0;
};

// A server that writes what it hears into an Events record. It holds the record by reference, so
// the record must be declared before the server and outlive it.
class TestServer : public con::SERVER {
 public:
  TestServer(const SETTINGS& settings, Events& events) : SERVER(settings), events_(events) {}
  // Events are stopped here and not left to the base destructor, because by then the overrides and
  // events_ of this class are already gone.
  ~TestServer() override { stopEvents(); }
  void onClientConnected(const SETTINGS& info, std::int32_t client) override {
    events_.clientConnected(info, client);
  }
  void onReceive(const void* data, std::uint32_t size, std::int32_t client) override {
    events_.receivedFrom(client, data, size);
  }
  // The port the socket was really given, needed because the settings usually ask for port 0. The
  // cast is unchecked, so call this just on a server that is ok.
  std::uint16_t port() const { return static_cast<con::SERVER_TCPIP_IMP_LINKED*>(imp())->localPort(); }

 private:
  Events& events_;
};

class TestClient : public con::CLIENT {
 public:
  TestClient(const SETTINGS& settings, Events& events) : CLIENT(settings), events_(events) {}
  // As in TestServer, stopped while the overrides can still be called.
  ~TestClient() override { stopEvents(); }
  void onReceive(const void* data, std::uint32_t size) override {
    events_.receivedFrom(-1, data, size);
  }
  void onConnected(bool connected) override {
    events_.record([&] { events_.connects.push_back(connected); });
  }
  void onDisconnected() override {
    events_.record([&] { ++events_.disconnects; });
  }

 private:
  Events& events_;
};

// Port 0 lets the operating system pick a free one, so tests do not collide on a fixed port.
SETTINGS serverSettings(std::uint32_t port = 0) {
  SETTINGS s;
  s.flags = con::kFlagValid;
  s.port = port;
  return s;
}

SETTINGS clientSettings(std::uint16_t port, std::uint32_t flags = con::kFlagValid | con::kFlagMayConnect |
                                                                  con::kFlagByAddress) {
  SETTINGS s;
  s.flags = flags;
  // The address is stored in network byte order, while the port is stored as a plain number.
  s.address = htonl(net::core::sockets::kLoopbackAddress);
  s.port = port;
  return s;
}

class ConsoleNetworkTest : public ::testing::Test {
 protected:
  // Each test has its own system. A test's local servers and clients are destroyed before TearDown
  // runs, so the shutdown finds just those the test left registered.
  void SetUp() override { ASSERT_TRUE(con::initSystem()); }
  void TearDown() override { con::shutdownSystem(); }

  // A server accepting on a free port.
  std::unique_ptr<TestServer> listening(Events& events) {
    auto server = std::make_unique<TestServer>(serverSettings(), events);
    // An ASSERT cannot be used here: it returns without a value, and this function has one to
    // return.
    EXPECT_TRUE(server->ok());
    server->setAccepting(true);
    return server;
  }
};

TEST_F(ConsoleNetworkTest, MessagesArriveWholeBothWays) {
  Events atServer, atClient;
  auto server = listening(atServer);
  TestClient client(clientSettings(server->port()), atClient);
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.connect());
  // Read without waiting: the client has heard of its connection by the time connect() returns.
  // The server learns of it on another thread, hence the wait below.
  EXPECT_EQ(atClient.read(&Events::connects), std::vector<bool>{true});
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.connected.size() == 1; }));
  EXPECT_EQ(atServer.read(&Events::connected)[0], 0);

  std::vector<std::string> sent;
  // The sizes run from one byte to more than 64 KiB, well past the default message size of 1024.
  // The 3 bytes after the 70000 show that the end of a large message is not mixed with the next
  // one.
  for (std::size_t size : {1u, 1000u, 70000u, 3u}) {
    std::string m(size, '\0');
    // The pattern depends on position and size, so shifted or swapped bytes show. For size 3 the
    // bytes are 3, 10 and 17.
    for (std::size_t i = 0; i < size; ++i) m[i] = static_cast<char>(i * 7 + size);
    EXPECT_EQ(client.send(m.data(), static_cast<std::uint32_t>(m.size())), con::kDone);
    sent.push_back(m);
  }
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.received.size() == sent.size(); }));
  // One entry per send, in sending order, all from slot 0: messages are neither split nor joined.
  std::vector<std::pair<std::int32_t, std::string>> expected;
  for (const std::string& m : sent) expected.emplace_back(0, m);
  EXPECT_EQ(atServer.read(&Events::received), expected);

  EXPECT_TRUE(server->hasClients());
  EXPECT_EQ(server->sendTo(0, "to one", 6), con::kDone);
  EXPECT_EQ(server->broadcast("to all", 6), con::kDone);
  ASSERT_TRUE(atClient.waitUntil([&] { return atClient.received.size() == 2; }));
  EXPECT_EQ(atClient.read(&Events::received),
            (std::vector<std::pair<std::int32_t, std::string>>{{-1, "to one"}, {-1, "to all"}}));
}

TEST_F(ConsoleNetworkTest, TheClientInfoCarriesThePeersAddress) {
  Events atServer, atClient;
  auto server = listening(atServer);
  TestClient client(clientSettings(server->port()), atClient);
  ASSERT_TRUE(client.connect());
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.infos.size() == 1; }));
  SETTINGS info = atServer.read(&Events::infos)[0];
  EXPECT_EQ(info.address, htonl(net::core::sockets::kLoopbackAddress));
  EXPECT_NE(info.port, 0u);
  // The port is the client's own end of the connection, not the one it connected to.
  EXPECT_NE(info.port, server->port());
  EXPECT_EQ(info.role, con::kRoleClient);
  EXPECT_TRUE(info.flags & con::kFlagByAddress);
  ASSERT_NE(server->getClientInfo(0), nullptr);
  // The settings kept for the slot are the ones the event delivered; an index past the ten slots
  // gives null.
  EXPECT_TRUE(server->getClientInfo(0)->equals(info));
  EXPECT_EQ(server->getClientInfo(10), nullptr);
}

TEST_F(ConsoleNetworkTest, AServerNotAcceptingRefusesLinks) {
  Events atServer, atClient;
  TestServer server(serverSettings(), atServer);
  ASSERT_TRUE(server.ok());
  TestClient client(clientSettings(server.port()), atClient);
  // The connection is made, then dropped by the server.
  client.connect();
  // The result of connect() is not checked, because the refusal comes after the TCP connection is
  // made. The sure sign is the disconnect event.
  ASSERT_TRUE(atClient.waitUntil([&] { return atClient.disconnects == 1; }));
  EXPECT_TRUE(atServer.read(&Events::connected).empty());
  EXPECT_FALSE(server.hasClients());
  EXPECT_EQ(client.send("x", 1), con::kNoLink);
}

TEST_F(ConsoleNetworkTest, AnEleventhClientIsRefused) {
  Events atServer, atClients, atLast;
  auto server = listening(atServer);
  std::vector<std::unique_ptr<TestClient>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(std::make_unique<TestClient>(clientSettings(server->port()), atClients));
    ASSERT_TRUE(clients.back()->connect()) << i;
  }
  // connect() can return before the server has given the client a slot. Without this wait the
  // eleventh could take a slot meant for one of the ten.
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.connected.size() == 10; }));
  TestClient last(clientSettings(server->port()), atLast);
  last.connect();
  ASSERT_TRUE(atLast.waitUntil([&] { return atLast.disconnects == 1; }));
  EXPECT_EQ(atServer.read(&Events::connected).size(), 10u);
  // Refusing the newcomer must not cost one of the ten its link.
  EXPECT_EQ(atClients.read(&Events::disconnects), 0);
  // Every slot answers; the one past them does not exist.
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(server->sendTo(i, "m", 1), con::kDone) << i;
  EXPECT_EQ(server->sendTo(10, "m", 1), con::kBadClientIndex);
}

// The index is checked before the link: 10 and -1 are bad indexes, while 0 and 9 are real slots
// that happen to be empty. A broadcast that finds nobody has a code of its own.
TEST_F(ConsoleNetworkTest, SendsAnswerTheirCodes) {
  Events atServer, atClient;
  auto server = listening(atServer);
  EXPECT_EQ(server->broadcast("m", 1), con::kNoClient);
  EXPECT_FALSE(server->hasClients());
  const struct {
    std::int32_t client;
    std::int32_t result;
  } cases[] = {{10, con::kBadClientIndex}, {-1, con::kBadClientIndex}, {0, con::kNoLink}, {9, con::kNoLink}};
  for (const auto& c : cases) EXPECT_EQ(server->sendTo(c.client, "m", 1), c.result) << c.client;
  EXPECT_EQ(server->disconnect(10), con::kBadClientIndex);
  // Disconnecting an empty slot counts as done, unlike sending to it.
  EXPECT_EQ(server->disconnect(3), con::kDone);

  TestClient client(clientSettings(server->port()), atClient);
  EXPECT_EQ(client.send("m", 1), con::kNoLink);
  ASSERT_TRUE(client.connect());
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.connected.size() == 1; }));
  // The one client sits in slot 0, so slot 3 is still empty.
  EXPECT_EQ(server->sendTo(3, "m", 1), con::kNoLink);
  EXPECT_EQ(server->broadcast("m", 1), con::kDone);
}

TEST_F(ConsoleNetworkTest, AClientWhoseLinkFailsHearsItAndIsDisconnected) {
  Events atServer, atClient;
  auto server = listening(atServer);
  TestClient client(clientSettings(server->port()), atClient);
  ASSERT_TRUE(client.connect());
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.connected.size() == 1; }));
  EXPECT_EQ(server->disconnect(0), con::kDone);
  // The slot is empty as soon as disconnect() returns; the client hears of it later, on its own
  // driver's thread.
  EXPECT_FALSE(server->hasClients());
  ASSERT_TRUE(atClient.waitUntil([&] { return atClient.disconnects == 1; }));
  EXPECT_EQ(client.send("m", 1), con::kNoLink);
  // The slot is free for the next connection.
  ASSERT_TRUE(client.connect());
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.connected.size() == 2; }));
  // The second connection is given slot 0 again, not the next number.
  EXPECT_EQ(atServer.read(&Events::connected)[1], 0);
  EXPECT_EQ(client.send("again", 5), con::kDone);
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.received.size() == 1; }));
}

TEST_F(ConsoleNetworkTest, AClientDisconnectingTellsItselfAndTheServer) {
  Events atServer, atClient;
  auto server = listening(atServer);
  TestClient client(clientSettings(server->port()), atClient);
  ASSERT_TRUE(client.connect());
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.connected.size() == 1; }));
  EXPECT_EQ(client.disconnect(), con::kDone);
  // The client's own event has been delivered before disconnect() returns. A second call is also
  // done but raises no second event.
  EXPECT_EQ(atClient.read(&Events::disconnects), 1);
  EXPECT_EQ(client.disconnect(), con::kDone);
  EXPECT_EQ(atClient.read(&Events::disconnects), 1);
  // The server notices the closed link on its own threads, so this has to be polled.
  EXPECT_TRUE(nettest::waitFor([&] { return !server->hasClients(); }));
}

TEST_F(ConsoleNetworkTest, ConnectNeedsPermissionAndAnAddressKind) {
  Events atServer, atClient;
  auto server = listening(atServer);
  const struct {
    const char* what;
    std::uint32_t flags;
    bool connects;
  } cases[] = {
      {"no permission", con::kFlagValid | con::kFlagByAddress, false},
      {"no address kind", con::kFlagValid | con::kFlagMayConnect, false},
      {"by address", con::kFlagValid | con::kFlagMayConnect | con::kFlagByAddress, true},
  };
  for (const auto& c : cases) {
    TestClient client(clientSettings(server->port(), c.flags), atClient);
    // Permission and address kind are checked by connect(), not at construction, so even the
    // clients that may not connect are ok.
    ASSERT_TRUE(client.ok()) << c.what;
    EXPECT_EQ(client.connect(), c.connects) << c.what;
  }
  // By name, the host with the driver's default port (the settings' port).
  SETTINGS byName = clientSettings(server->port(), con::kFlagValid | con::kFlagMayConnect | con::kFlagByName);
  std::strcpy(byName.hostName, "127.0.0.1");
  TestClient named(byName, atClient);
  EXPECT_TRUE(named.connect());
  // Two connections in all: the permitted case of the table and the named client. The list just
  // grows, so the first client having left does not matter.
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.connected.size() == 2; }));
  // A client of no valid settings has no implementation.
  TestClient invalid(clientSettings(server->port(), con::kFlagMayConnect | con::kFlagByAddress), atClient);
  EXPECT_FALSE(invalid.ok());
  EXPECT_FALSE(invalid.connect());
}

// A size counts when its flag is set and it is not zero: 500 without the flag and 0 with it both
// become 1024. The server's stored settings then carry the flag in each case.
TEST_F(ConsoleNetworkTest, TheServersMessageSizeDefaultsTo1024) {
  Events events;
  const struct {
    std::uint32_t flags;
    std::uint32_t maxMessage;
    std::uint32_t expected;
  } cases[] = {
      {con::kFlagValid, 500, 1024},
      {con::kFlagValid | con::kFlagMaxMessage, 0, 1024},
      {con::kFlagValid | con::kFlagMaxMessage, 500, 500},
  };
  for (const auto& c : cases) {
    SETTINGS s = serverSettings();
    s.flags = c.flags;
    s.maxMessage = c.maxMessage;
    // A wrong role on purpose: the server must replace it with its own.
    s.role = con::kRoleClient;
    TestServer server(s, events);
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(server.settings()->maxMessage, c.expected);
    EXPECT_TRUE(server.settings()->flags & con::kFlagMaxMessage);
    EXPECT_EQ(server.settings()->role, con::kRoleServer);
  }
}

TEST_F(ConsoleNetworkTest, TheTablesHold500Each) {
  Events events;
  std::vector<std::unique_ptr<TestServer>> servers;
  std::vector<std::unique_ptr<TestClient>> clients;
  // Without the valid bit nothing but the registration is made.
  for (int i = 0; i < 500; ++i) {
    servers.push_back(std::make_unique<TestServer>(SETTINGS{}, events));
    clients.push_back(std::make_unique<TestClient>(SETTINGS{}, events));
    // Entries are handed out from the lowest index up, and servers and clients are counted in
    // separate tables.
    ASSERT_EQ(servers.back()->index(), i);
    ASSERT_EQ(clients.back()->index(), i);
  }
  TestServer server(serverSettings(), events);
  TestClient client(clientSettings(1), events);
  // The settings are valid here, so the full table alone keeps these two from getting an
  // implementation.
  EXPECT_EQ(server.index(), -1);
  EXPECT_FALSE(server.ok());
  EXPECT_EQ(server.imp(), nullptr);
  EXPECT_EQ(client.index(), -1);
  EXPECT_FALSE(client.ok());
  // A freed entry is taken again.
  servers[7].reset();
  TestServer again(SETTINGS{}, events);
  // The search takes the first free entry, which is the one just released.
  EXPECT_EQ(again.index(), 7);
}

TEST_F(ConsoleNetworkTest, TheSystemDeletesWhatIsStillRegistered) {
  Events atServer, atClient;
  // Owned by the system's table from here on: the shutdown deletes both objects, so the test must
  // not. The Events are locals and outlive that call.
  auto* server = new TestServer(serverSettings(), atServer);
  server->setAccepting(true);
  auto* client = new TestClient(clientSettings(server->port()), atClient);
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(atServer.waitUntil([&] { return atServer.connected.size() == 1; }));
  con::shutdownSystem();
  EXPECT_EQ(con::getSystem(), nullptr);
}

// Uses no fixture, so no system exists. Registration then fails, calls that return a code answer
// kNoLink, and the rest give false or null. Even broadcast answers kNoLink here, not kNoClient.
TEST(ConsoleNetworkWithoutSystem, ServersAndClientsStayNotOk) {
  ASSERT_EQ(con::getSystem(), nullptr);
  Events events;
  TestServer server(serverSettings(), events);
  TestClient client(clientSettings(1), events);
  EXPECT_FALSE(server.ok());
  EXPECT_EQ(server.index(), -1);
  EXPECT_EQ(server.broadcast("m", 1), con::kNoLink);
  EXPECT_EQ(server.sendTo(0, "m", 1), con::kNoLink);
  EXPECT_EQ(server.disconnect(0), con::kNoLink);
  EXPECT_FALSE(server.hasClients());
  EXPECT_EQ(server.getClientInfo(0), nullptr);
  EXPECT_EQ(server.settings(), nullptr);
  EXPECT_FALSE(client.ok());
  EXPECT_FALSE(client.connect());
  EXPECT_EQ(client.send("m", 1), con::kNoLink);
  EXPECT_EQ(client.disconnect(), con::kNoLink);
  EXPECT_EQ(client.settings(), nullptr);
}

// Takes the events the game server passes on and writes them into an Events record, as TestServer
// does for its own.
class Forwarded : public con::game::GameServerHandler {
 public:
  explicit Forwarded(Events& events) : events_(events) {}
  void onClientConnected(const SETTINGS& info, std::int32_t client) override {
    events_.clientConnected(info, client);
  }
  void onReceive(const void* data, std::uint32_t size, std::int32_t client) override {
    events_.receivedFrom(client, data, size);
  }
  void onNotify(std::int32_t value) override {
    // Notifications share the list of connected clients, so a test that expects exactly one index
    // there also shows that no notification came.
    events_.record([&] { events_.connected.push_back(value); });
  }

 private:
  Events& events_;
};

TEST_F(ConsoleNetworkTest, TheGameServerHandsItsEventsOn) {
  Events atHandler, atClient;
  Forwarded handler(atHandler);
  con::game::_GameServer* server = con::game::createGameServer(&handler, 0);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->settings()->flags, 0x39u);
  EXPECT_EQ(server->settings()->maxMessage, 1024u);
  // Creating the server does not put it in the holder; adopt() does, and destroy() later ends it
  // through the holder.
  EXPECT_FALSE(con::game::GameServerHolder::get());
  con::game::GameServerHolder::adopt(server);
  EXPECT_TRUE(con::game::GameServerHolder::get());
  server->setAccepting(true);
  auto port = static_cast<con::SERVER_TCPIP_IMP_LINKED*>(server->imp())->localPort();
  {
    // The inner scope ends the client before the game server is destroyed.
    TestClient client(clientSettings(port), atClient);
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.send("hello", 5), con::kDone);
    ASSERT_TRUE(atHandler.waitUntil([&] { return atHandler.received.size() == 1; }));
    EXPECT_EQ(atHandler.read(&Events::connected), std::vector<std::int32_t>{0});
    EXPECT_EQ(atHandler.read(&Events::received)[0], (std::pair<std::int32_t, std::string>{0, "hello"}));
  }
  con::game::GameServerHolder::destroy();
  EXPECT_FALSE(con::game::GameServerHolder::get());
}

TEST(ConsoleNetworkGame, StartUpListensNowhere) {
  con::game::initNetwork();
  // Start-up makes the system but no game server, so nothing accepts connections yet.
  EXPECT_NE(con::getSystemImp(), nullptr);
  EXPECT_FALSE(con::game::GameServerHolder::get());
  con::game::shutdownNetwork();
  EXPECT_EQ(con::getSystem(), nullptr);
}

// Clients come and go on the main thread while the server's threads deliver
// their messages and the server broadcasts back.
TEST_F(ConsoleNetworkTest, ClientsComeAndGoWhileTheServerDelivers) {
  Events atServer, atClients;
  auto server = listening(atServer);
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    TestClient client(clientSettings(server->port()), atClients);
    ASSERT_TRUE(client.connect()) << round;
    std::string m = "round " + std::to_string(round);
    EXPECT_EQ(client.send(m.data(), static_cast<std::uint32_t>(m.size())), con::kDone);
    // The result is ignored because it depends on timing: the server may not have given this
    // round's client a slot yet.
    server->broadcast("back", 4);
    // Each leaves once heard, so the server's slots free up as fast as clients come.
    ASSERT_TRUE(atServer.waitUntil([&] { return atServer.received.size() == std::size_t(round) + 1; })) << round;
    // Rounds 0, 3, 6 and so on to 27 disconnect explicitly; the other twenty leave through the
    // destructor, so both ways out run against the server's threads.
    if (round % 3 == 0) client.disconnect();
  }
  EXPECT_TRUE(nettest::waitFor([&] { return !server->hasClients(); }));
}

}  // namespace
