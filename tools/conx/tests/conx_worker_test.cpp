#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "core/net/core/sockets.h"
#include "net/connection/conx_system.h"
#include "net/connection/conx_worker.h"
#include "net/connection/instance_table.h"
#include "tools/conx/tests/conx_fixture.h"

namespace conxtool::testing {
namespace {

using namespace net::conx;

// Keeps the packets a channel link delivers.
class Inbox : public net::core::IncomingPacketsProcessor {
 public:
  void onPacket(const net::core::LinkRef&, const void* data, unsigned size) override {
    std::lock_guard guard(lock);
    packets.emplace_back(static_cast<const char*>(data), size);
  }
  std::vector<std::string> received() {
    std::lock_guard guard(lock);
    return packets;
  }
  std::mutex lock;
  std::vector<std::string> packets;
};

TEST_F(ConxTest, ARequestWhileSleepingShowsTheBoxGoesOnlineHidesItThenReports) {
  startAll();
  EXPECT_EQ(getState(), SLEEPING);
  requireConnexion(&listener);
  EXPECT_EQ(journal.find("show"), 0);
  ASSERT_TRUE(journal.waitFor("connected"));
  EXPECT_EQ(getState(), ONLINE);
  EXPECT_TRUE(hasConnexion());
  int hide = journal.find("hide");
  ASSERT_GE(hide, 0);
  EXPECT_LT(journal.find("progress complete"), hide);
  EXPECT_LT(hide, journal.find("connected"));
  ASSERT_EQ(server.hellos().size(), 1u);
  const ConxServer::Hello hello = server.hellos()[0];
  EXPECT_TRUE(hello.valid);
  std::string computer = InstanceTable::computerName();
  ASSERT_GT(hello.identity.size(), computer.size() + 1);
  EXPECT_EQ(hello.identity.substr(0, computer.size() + 1), computer + "+");

  // Online, a request answers at once and shows nothing.
  std::size_t shows = journal.count("show");
  requireConnexion(&listener);
  EXPECT_EQ(journal.count("connected"), 2u);
  EXPECT_EQ(journal.count("show"), shows);
}

TEST_F(ConxTest, ACancelBeforeOnlineReportsFailureOnceAndTheWorkerStillComesOnline) {
  server.setReplyDelay(300ms);
  startAll();
  requireConnexion(&listener);
  cancelConnexionRequest();
  cancelConnexionRequest();
  EXPECT_EQ(journal.count("not connected"), 1u);
  ASSERT_TRUE(waitForState(ONLINE));
  EXPECT_EQ(journal.count("connected"), 0u);
  requireConnexion(&listener);
  EXPECT_EQ(journal.count("connected"), 1u);
}

TEST_F(ConxTest, ChannelZeroEchoesThroughTheServer) {
  startAll();
  net::core::LinkRef none;
  openChannel(none, 0);
  EXPECT_FALSE(none);
  requireConnexion(&listener);
  ASSERT_TRUE(journal.waitFor("connected"));
  net::core::LinkRef channel;
  openChannel(channel, 0);
  ASSERT_TRUE(channel);
  Inbox inbox;
  ASSERT_TRUE(channel->addPacketsProcessor(&inbox));
  const std::string words[] = {"first packet", std::string(5000, 'x'), ""};
  for (const std::string& w : words) channel->send(w.data(), static_cast<unsigned>(w.size()));
  ASSERT_TRUE(server.waitUntil([&] { return inbox.received().size() == 3; }, kPatience));
  std::vector<std::string> back = inbox.received();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back[i], words[i]) << i;
  channel->removePacketsProcessor(&inbox);
}

TEST_F(ConxTest, KeepAlivesGoOutWhileOnlineAndABackgroundRequestThenPostsNothing) {
  startAll();
  requireConnexion(&listener);
  ASSERT_TRUE(journal.waitFor("connected"));
  ASSERT_TRUE(server.waitUntil([&] { return server.keepAlives() >= 2; }, kPatience));
  // An enabling event now would end the keep-alive cycle for good.
  allowBackgroundConnexion();
  std::uint32_t before = server.keepAlives();
  EXPECT_TRUE(server.waitUntil([&] { return server.keepAlives() >= before + 2; }, kPatience));
  EXPECT_EQ(server.hellos().size(), 1u);
}

TEST_F(ConxTest, ALostOnlineLinkIsReportedAndTheWorkerStaysAsleep) {
  startAll();
  requireConnexion(&listener);
  ASSERT_TRUE(journal.waitFor("connected"));
  server.dropSessions();
  ASSERT_TRUE(journal.waitFor("disconnected: link broken"));
  EXPECT_TRUE(waitForState(SLEEPING));
  EXPECT_FALSE(hasConnexion());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(getState(), SLEEPING);
  EXPECT_EQ(server.hellos().size(), 1u);
  // The listener was forgotten; a new request connects afresh.
  requireConnexion(&listener);
  ASSERT_TRUE(journal.waitFor("connected", 2));
  EXPECT_EQ(server.hellos().size(), 2u);
  EXPECT_EQ(journal.count("disconnected: link broken"), 1u);
}

struct Refusal {
  const char* name;
  ConxServer::Reply reply;
  bool withKey;
};

class ConxRefusal : public ConxTest, public ::testing::WithParamInterface<Refusal> {};

// Every refusal goes back to sleep and tries again with new originals after
// a wait that doubles: a handful of attempts in a second, never a spin.
TEST_P(ConxRefusal, GoesBackToSleepAndRetriesWithFreshOriginalsAfterTheBackOff) {
  const Refusal& r = GetParam();
  Warnings warnings(journal);
  server.setReply(r.reply);
  startAll(r.withKey);
  auto started = std::chrono::steady_clock::now();
  requireConnexion(&listener);
  if (r.withKey) {
    ASSERT_TRUE(waitForHellos(3));
    std::set<std::vector<std::uint8_t>> originals;
    for (const auto& hello : server.hellos()) {
      EXPECT_TRUE(hello.valid);
      originals.insert(hello.c1);
    }
    EXPECT_EQ(originals.size(), server.hellos().size());
  } else {
    ASSERT_TRUE(server.waitUntil([&] { return journal.countPrefix("log: the server connection is refused") >= 3; },
                                 kPatience));
  }
  // 60 + 120 ms at least passed before the third attempt.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 180ms);
  std::this_thread::sleep_for(800ms);
  std::size_t attempts = r.withKey ? server.hellos().size() : journal.countPrefix("log: the server connection is refused");
  // Waits of 60, 120, 240, 480, 480 ms fill the first 1.4 s or so.
  EXPECT_LE(attempts, 7u);
  EXPECT_NE(getState(), ONLINE);
  EXPECT_EQ(journal.count("connected"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ConxRefusal,
                         ::testing::Values(Refusal{"ShortReply", ConxServer::Reply::kShort, true},
                                           Refusal{"LongReply", ConxServer::Reply::kLong, true},
                                           Refusal{"WrongProof", ConxServer::Reply::kWrongProof, true},
                                           Refusal{"ClosedWhileHandshaking", ConxServer::Reply::kClose, true},
                                           Refusal{"MissingKey", ConxServer::Reply::kProof, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConxTest, APortOfZeroFailsAndIsRetriedEverySoOften) {
  writeKey();
  ASSERT_TRUE(server.listen(0, 0x7F000001));
  startConx("127.0.0.1:0");
  requireConnexion(&listener);
  ASSERT_TRUE(waitForState(VEL_CONNECTING));
  std::this_thread::sleep_for(350ms);
  EXPECT_EQ(getState(), VEL_CONNECTING);
  EXPECT_TRUE(server.hellos().empty());
}

// A listener whose backlog is full: a connect to it neither succeeds nor fails.
class FullListener {
 public:
  FullListener() {
    namespace sk = net::core::sockets;
    listening_ = sk::create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sk::bind(listening_, 0, sk::kLoopbackAddress);
    ::listen(listening_, 0);
    std::uint32_t address;
    sk::getLocalAddress(listening_, address, port_);
    for (auto& s : fillers_) {
      s = sk::create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sk::setNonBlocking(s, true);
      sk::connect(s, sk::kLoopbackAddress, port_);
    }
    std::this_thread::sleep_for(50ms);
  }
  ~FullListener() {
    for (auto s : fillers_) net::core::sockets::close(s);
    net::core::sockets::close(listening_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  net::core::sockets::Socket listening_;
  net::core::sockets::Socket fillers_[4];
  std::uint16_t port_ = 0;
};

TEST_F(ConxTest, AShutdownDuringAStuckConnectWithAFullQueueReturnsAtOnce) {
  writeKey();
  FullListener stuck;
  std::string where = stuck.address();
  startConx(where.c_str());
  allowBackgroundConnexion();
  ASSERT_TRUE(waitForState(VEL_CONNECTING));
  std::this_thread::sleep_for(150ms);
  // Events the connecting worker ignores pile up: the sixteenth is queued, the seventeenth lost.
  ConxWorker* worker = detail::worker();
  ASSERT_NE(worker, nullptr);
  ASSERT_EQ(worker->pendingEvents(), 0u);
  for (int i = 0; i < 17; ++i) worker->postEvent(EVENT_GOT_VEL_HANDSHAKE);
  EXPECT_EQ(worker->pendingEvents(), 16u);
  auto before = std::chrono::steady_clock::now();
  Conx::shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 200ms);
  EXPECT_EQ(getState(), SLEEPING);
}

}  // namespace
}  // namespace conxtool::testing
