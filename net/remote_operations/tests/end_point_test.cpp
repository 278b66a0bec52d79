// End points over the loopback driver: registries, well-known instances,
// and a server end point's sessions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "net/core/drivers/local.h"
#include "net/core/ext/driver_interfaces.h"
#include "net/remote_operations/client_end_point.h"
#include "net/remote_operations/server_end_point.h"
#include "net/remote_operations/tests/tally_interface.h"

namespace remoptest {
namespace {

using net::core::LINK_BROKEN;
using net::core::LINK_OPEN;
using net::core::LinkRef;
using remop::ClientEndPoint;
using remop::InterfaceRef;
using remop::ServerEndPoint;

// Describes an instance under a key that the fixture never gives the server, so a call through its
// stub finds no object there.
void missingInfo(remop::InterfaceInfoRecord& out) { out = {0x4200, TallyStub::factory, 0}; }

// A loopback server end point with one well-known instance, tally, and the clients a test connects
// to it. tally is declared before server and so outlives it, which matters because the server
// holds a counted reference to it.
struct EndPointTest : testing::Test {
  void SetUp() override {
    net::core::drivers::Local::create(local, 70, 16384, pool);
    ASSERT_TRUE(local);
    remop::createServerEndPoint(server, pool, local);
    ASSERT_TRUE(server);
    server->setInstance(tallyInfo, &tally);
  }
  void TearDown() override {
    clients.clear();
    server.reset();
  }

  // The link is null when the server refuses the connection, which the session limit test relies
  // on.
  LinkRef connect() {
    LinkRef link;
    local->asStringAddressableDriver()->createLinkByName(link, "server");
    return link;
  }
  // The vector keeps the counted reference, so the raw pointer is good until the test drops that
  // entry. A failed creation is reported with EXPECT because ASSERT needs a function that returns
  // void.
  ClientEndPoint* newClient() {
    cstl::RefPtr<ClientEndPoint> client;
    remop::createClientEndPoint(client, pool, connect());
    EXPECT_TRUE(client);
    clients.push_back(client);
    return client.get();
  }
  // Gives the call's status and discards the total: 0 when the server ran it, 3 when the session
  // is closed or gets closed by the call.
  static std::int32_t add(const InterfaceRef& stub, std::uint32_t n) {
    std::uint32_t total = 0;
    return static_cast<TallyStub*>(stub.get())->add(n, total);
  }

  mem::PoolRef pool = mem::getSystemDefaultPool();
  cstl::RefPtr<net::core::drivers::Local> local;
  Tally tally{kWellKnownKey};
  cstl::RefPtr<ServerEndPoint> server;
  std::vector<cstl::RefPtr<ClientEndPoint>> clients;
};

TEST_F(EndPointTest, AWellKnownInstanceHasOneStubMadeOnce) {
  ClientEndPoint* client = newClient();
  // The counter is static and runs on across tests, so the check is on its growth by one.
  const int calls = TallyStub::factoryCalls.load();
  InterfaceRef first = client->getInstance(tallyInfo);
  InterfaceRef second = client->getInstance(tallyInfo);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(TallyStub::factoryCalls.load(), calls + 1);
  std::uint32_t total = 0;
  EXPECT_EQ(static_cast<TallyStub*>(first.get())->add(5, total), 0);
  EXPECT_EQ(static_cast<TallyStub*>(first.get())->add(6, total), 0);
  EXPECT_EQ(total, 11u);
}

// An empty result is remembered like a stub: the second getInstance also gives null, without
// another factory call. asked is static so that the lambdas can count in it without a capture.
TEST_F(EndPointTest, AFactoryThatGivesNothingIsAskedOnce) {
  static int asked = 0;
  ClientEndPoint* client = newClient();
  auto info = [](remop::InterfaceInfoRecord& out) {
    out = {0x300, [](remop::Session*, mem::PoolRef*, std::int32_t) -> remop::InterfaceBase* {
             ++asked;
             return nullptr;
           },
           0};
  };
  EXPECT_FALSE(client->getInstance(info));
  EXPECT_FALSE(client->getInstance(info));
  EXPECT_EQ(asked, 1);
}

TEST_F(EndPointTest, TheFirstFactoryOfATypeStays) {
  auto other = [](remop::Session*, mem::PoolRef*, std::int32_t) -> remop::InterfaceBase* { return nullptr; };
  server->registerStubFactory(11, kTallyType, TallyStub::factory);
  server->registerStubFactory(12, kTallyType, other);
  // The second registration for the type changed nothing, so word 11 and the first factory are
  // still there. A type without a registration, 8 here, gives an entry of zeros.
  const remop::StubFactoryEntry entry = server->findStubFactory(kTallyType);
  EXPECT_EQ(entry.typeId, kTallyType);
  EXPECT_EQ(entry.word, 11u);
  EXPECT_EQ(entry.factory, &TallyStub::factory);
  const remop::StubFactoryEntry none = server->findStubFactory(8);
  EXPECT_EQ(none.typeId, 0u);
  EXPECT_EQ(none.word, 0u);
  EXPECT_EQ(none.factory, nullptr);
}

TEST_F(EndPointTest, InstanceKeysAndReplacedInstances) {
  // Keys carry the instance id above their low 8 bits, so ids 1 and 2 give 0x100 and 0x200.
  EXPECT_EQ(server->allocateInstanceKey(), 0x100);
  EXPECT_EQ(server->allocateInstanceKey(), 0x200);
  Tally replacement{kWellKnownKey};
  server->setInstance(tallyInfo, &replacement);
  EXPECT_EQ(tally.lastReleases.load(), 1);
  EXPECT_EQ(server->findInstance(kWellKnownKey).get(), &replacement);
  // A null instance removes the entry and drops its reference. It also has to happen before
  // replacement, a local, goes out of scope while the server still points at it.
  server->setInstance(tallyInfo, nullptr);
  EXPECT_EQ(replacement.lastReleases.load(), 1);
  EXPECT_FALSE(server->findInstance(kWellKnownKey));
}

TEST_F(EndPointTest, ACallToAnUnknownKeyEndsThatSessionOnly) {
  testing_output::LogCapture log("net");
  ClientEndPoint* lost = newClient();
  ClientEndPoint* kept = newClient();
  EXPECT_EQ(add(lost->getInstance(missingInfo), 1), 3);
  EXPECT_TRUE(lost->session()->isClosed());
  EXPECT_FALSE(kept->session()->isClosed());
  EXPECT_EQ(add(kept->getInstance(tallyInfo), 2), 0);
  // Just the 2 from the kept client arrived; the call to the missing key added nothing.
  EXPECT_EQ(tally.total.load(), 2u);
  // The closed session stays closed; its calls fail at once.
  EXPECT_EQ(add(lost->getInstance(tallyInfo), 1), 3);
}

// b has made no call when the server goes, yet its session is closed too. The final count of 0
// shows that the server and its sessions gave back their references to tally.
TEST_F(EndPointTest, DestroyingTheServerClosesEveryOpenSession) {
  ClientEndPoint* a = newClient();
  ClientEndPoint* b = newClient();
  ASSERT_EQ(add(a->getInstance(tallyInfo), 1), 0);
  server.reset();
  EXPECT_TRUE(a->session()->isClosed());
  EXPECT_TRUE(b->session()->isClosed());
  EXPECT_EQ(add(b->getInstance(tallyInfo), 1), 3);
  EXPECT_EQ(tally.refCount(), 0);
}

TEST_F(EndPointTest, AServerKeepsAtMost64SessionsAndDropsClosedOnes) {
  testing_output::LogCapture log("net");
  std::vector<LinkRef> links;
  for (int i = 0; i < 64; ++i) {
    links.push_back(connect());
    ASSERT_TRUE(links.back()) << i;
  }
  // With 64 sessions open the next connection gets a null link and a log line. Closing one link
  // makes room for exactly one more, so the connection after that is refused again.
  EXPECT_FALSE(connect());
  EXPECT_NE(log.text().find("refused"), std::string::npos);
  links[10]->close();
  links[10].reset();
  LinkRef again = connect();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getState(), LINK_OPEN);
  EXPECT_FALSE(connect());
}

TEST_F(EndPointTest, AClientOnALinkThatIsNotOpenFailsEveryCall) {
  LinkRef far, near;
  local->createPair(far, near);
  // Closing the far end before the client exists leaves it a dead link. Creation still succeeds,
  // with a session that is closed from the start.
  far->close();
  cstl::RefPtr<ClientEndPoint> client;
  remop::createClientEndPoint(client, pool, near);
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->session()->isClosed());
  EXPECT_EQ(add(client->getInstance(tallyInfo), 1), 3);
}

TEST_F(EndPointTest, TheStandardClientEndPointIsClearedByItsDeath) {
  ClientEndPoint* a = newClient();
  newClient();
  remop::setStandardClientEndPoint(a);
  EXPECT_EQ(remop::getStandardClientEndPoint(), a);
  clients.pop_back();  // not the standard one
  EXPECT_EQ(remop::getStandardClientEndPoint(), a);
  // This drops the last reference to the standard client. Its pointer reads null afterwards, so
  // setting it had not kept the client alive.
  clients.clear();
  EXPECT_EQ(remop::getStandardClientEndPoint(), nullptr);
}

}  // namespace
}  // namespace remoptest
