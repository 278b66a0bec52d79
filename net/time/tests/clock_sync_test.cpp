// The network clock: the estimator's arithmetic, the server's answers and a
// client converging on a host clock an hour ahead of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/lightweight_sync_rcv.h"
#include "net/core/drivers/local.h"
#include "net/core/time_source.h"
#include "net/tests/net_test_support.h"
#include "net/time/clock_offset_estimator.h"
#include "net/time/synchronizer_client.h"
#include "net/time/synchronizer_server.h"

namespace {

using namespace net::core;
using net::core::drivers::LightweightSyncRcv;
using net::core::drivers::Local;
using net::time::ClockOffsetEstimator;
using net::time::SynchronizerClient;
using net::time::SynchronizerServer;

constexpr std::uint32_t kSamples = 42;
constexpr std::uint64_t kSecond = 1000000;

// Every clock of the test: the client's reads gNow, the host's gNow + gAhead
// while gHostSide is set.
std::uint64_t gNow = 0;
std::int64_t gAhead = 0;
bool gHostSide = false;
std::uint64_t testNow() { return gNow + (gHostSide ? static_cast<std::uint64_t>(gAhead) : 0); }

struct ClockFixture : testing::Test {
  void SetUp() override {
    setTimeSource(&testNow);
    gNow = 0;
    gAhead = 0;
    gHostSide = false;
  }
  void TearDown() override { setTimeSource(nullptr); }
};

// sqrt(42 * d^2 / 41), truncated: the deviation after the first sample.
std::uint64_t firstDeviation(long double d) { return static_cast<std::uint64_t>(std::sqrt(42.0L * d * d / 41.0L)); }

TEST(ClockOffsetEstimatorTest, FirstSampleSetsTheOffsetAndADeviationAgainstZero) {
  ClockOffsetEstimator e(kSamples);
  EXPECT_FALSE(e.synchronised());
  EXPECT_EQ(e.networkTime(123), 0u);
  EXPECT_EQ(e.halfRoundTrip(), -1);
  // Asked at 5 s, the host said 6.01 s, the answer came at 5.02 s.
  e.addSample(5000000, 5020000, 6010000);
  EXPECT_EQ(e.offset(), 1000000);
  EXPECT_EQ(e.halfRoundTrip(), 10000);
  EXPECT_EQ(e.networkTime(7000000), 8000000u);
  EXPECT_EQ(e.deviation(), 1012121u);
  EXPECT_EQ(e.deviation(), firstDeviation(1000000));

  // 10 s away: clamped to three deviations, the ring holding the first 41 times.
  e.addSample(8000000, 8020000, 8000000 + 10000 + 11000000);
  EXPECT_EQ(e.offset(), (41 * 1000000 + (1000000 + 3 * 1012121)) / 42);
  EXPECT_EQ(e.halfRoundTrip(), 10000);
}

TEST(ClockOffsetEstimatorTest, TheSmallestRoundTripOfTheRingCounts) {
  ClockOffsetEstimator e(3);
  e.addSample(0, 9001, 100000);
  EXPECT_EQ(e.halfRoundTrip(), 4501);
  e.addSample(0, 2001, 100000);
  EXPECT_EQ(e.halfRoundTrip(), 1001);
  e.addSample(0, 7000, 100000);
  e.addSample(0, 7000, 100000);
  EXPECT_EQ(e.halfRoundTrip(), 1001);  // the 2001 is still in the ring
  e.addSample(0, 7000, 100000);
  EXPECT_EQ(e.halfRoundTrip(), 3500);
}

TEST(ClockOffsetEstimatorTest, NetworkTimeNeverGoesBack) {
  ClockOffsetEstimator e(2);
  e.addSample(0, 0, 1000000);
  EXPECT_EQ(e.networkTime(10000000), 11000000u);
  // The estimate drops by 0.1 s...
  for (int i = 0; i < 4; ++i) e.addSample(0, 0, 900000);
  EXPECT_LT(e.offset(), 1000000);
  // ...so the network time waits for the clock to catch up.
  EXPECT_EQ(e.networkTime(10000001), 11000000u);
  EXPECT_EQ(e.networkTime(10050000), 11000000u);
  EXPECT_EQ(e.networkTime(10200000), 10200000u + static_cast<std::uint64_t>(e.offset()));
}

// However far apart the clocks, the deviation stays the spread of the
// samples, so clamping keeps the estimate on the host's clock.
TEST(ClockOffsetEstimatorTest, StaysSoundForAnyClockDifference) {
  const std::int64_t differences[] = {1000000,          3600LL * 1000000,      -3600LL * 1000000,
                                      86400LL * 1000000, 40LL * 86400 * 1000000, -400LL * 86400 * 1000000};
  for (std::int64_t d : differences) {
    SCOPED_TRACE(d);
    ClockOffsetEstimator e(kSamples);
    std::mt19937 random(static_cast<std::uint32_t>(d));
    const std::uint64_t base = 500LL * 86400 * 1000000;  // the client's clock
    e.addSample(base, base + 20000, base + 10000 + static_cast<std::uint64_t>(d));
    EXPECT_EQ(e.offset(), d);
    EXPECT_NEAR(static_cast<double>(e.deviation()), static_cast<double>(firstDeviation(static_cast<long double>(d))),
                1.0);
    for (int i = 0; i < 300; ++i) {
      const std::uint64_t t = base + 1000000 * static_cast<std::uint64_t>(i + 1);
      const std::int64_t noise = static_cast<std::int64_t>(random() % 1001) - 500;
      e.addSample(t, t + 20000, t + 10000 + static_cast<std::uint64_t>(d + noise));
    }
    EXPECT_LT(std::llabs(e.offset() - d), 500);
    EXPECT_LT(e.deviation(), 1000u);
  }
}

TEST_F(ClockFixture, TheServerEchoesTheRequestAndAddsItsClock) {
  cstl::RefPtr<Local> local;
  Local::create(local, 8, 256, mem::getSystemDefaultPool());
  auto server = std::make_unique<SynchronizerServer>(6);
  struct Peer {
    LinkRef near, far;
    nettest::Recorder replies;
  };
  Peer peers[7];
  for (int i = 0; i < 7; ++i) {
    local->createPair(peers[i].near, peers[i].far);
    peers[i].far->addPacketsProcessor(&peers[i].replies);
    EXPECT_EQ(server->addLink(peers[i].near), i < 6) << i;
  }
  gNow = 0x0102030405060708ull;
  const std::uint8_t request[9] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
  struct Case {
    int peer;
    unsigned size;
    bool answered;
  };
  for (const Case& c : {Case{0, 8, true}, Case{5, 9, true}, Case{1, 7, false}, Case{2, 0, false},
                        Case{6, 8, false}}) {
    SCOPED_TRACE(c.peer * 100 + c.size);
    peers[c.peer].replies.packets.clear();
    peers[c.peer].far->send(request, c.size);
    ASSERT_EQ(peers[c.peer].replies.packets.size(), c.answered ? 1u : 0u);
    if (!c.answered) continue;
    EXPECT_EQ(peers[c.peer].replies.packets[0],
              (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 1, 2, 3, 4, 5, 6, 7, 8}));
  }

  // A freed entry takes the seventh link.
  server->removeLink(peers[0].near);
  EXPECT_TRUE(server->addLink(peers[6].near));
  peers[0].replies.packets.clear();
  peers[0].far->send(request, 8);
  EXPECT_TRUE(peers[0].replies.packets.empty());
  // A destroyed server leaves no processor behind on the links it had.
  server.reset();
  peers[6].replies.packets.clear();
  peers[6].far->send(request, 8);
  EXPECT_TRUE(peers[6].replies.packets.empty());
}

TEST_F(ClockFixture, RepliesOfAnotherSizeAreIgnored) {
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 256, mem::getSystemDefaultPool());
  LinkRef near, far;
  local->createPair(near, far);
  SynchronizerClient client(near, kSamples);
  std::uint8_t reply[17] = {};
  for (unsigned size : {0u, 8u, 15u, 17u}) far->send(reply, size);
  EXPECT_FALSE(client.estimator().synchronised());
  EXPECT_EQ(client.networkTime(), 0u);
  far->send(reply, 16);
  EXPECT_TRUE(client.estimator().synchronised());
}

// Host and client each behind their own polled queue, so that the test says
// whose clock every packet is handled with.
struct SessionFixture : ClockFixture {
  void SetUp() override {
    ClockFixture::SetUp();
    Local::create(local, 1, 256, mem::getSystemDefaultPool());
    LinkRef hostEnd, clientEnd;
    local->createPair(hostEnd, clientEnd);
    hostLink = LightweightSyncRcv::create(hostEnd, mem::getSystemDefaultPool());
    clientLink = LightweightSyncRcv::create(clientEnd, mem::getSystemDefaultPool());
    hostLink->addPacketsProcessor(&requests);
    server.addLink(hostLink);
    client = std::make_unique<SynchronizerClient>(clientLink, kSamples);
  }
  void TearDown() override {
    client.reset();
    server.removeAllLinks();
    hostLink->removePacketsProcessor(&requests);
    ClockFixture::TearDown();
  }

  // One frame: the client asks if due, the host answers after `toHost`, the
  // answer is taken after `toClient` more.
  void frame(std::uint64_t step, std::uint64_t toHost, std::uint64_t toClient) {
    gNow += step;
    client->update(500000);
    gNow += toHost;
    gHostSide = true;
    hostLink->driver()->poll();
    gHostSide = false;
    gNow += toClient;
    clientLink->driver()->poll();
  }

  cstl::RefPtr<Local> local;
  LinkRef hostLink, clientLink;
  nettest::Recorder requests;
  SynchronizerServer server{6};
  std::unique_ptr<SynchronizerClient> client;
};

TEST_F(SessionFixture, AClientAnHourBehindConvergesAndNeverGoesBack) {
  gAhead = 3600LL * 1000000;
  gNow = 7 * kSecond;
  std::mt19937 random(5);
  std::uint64_t last = 0;
  bool wentBack = false;
  for (int i = 0; i < 3000; ++i) {
    frame(16000, 1000 + random() % 7000, 1000 + random() % 7000);
    const std::uint64_t t = client->networkTime();
    if (t < last) wentBack = true;
    last = t;
  }
  EXPECT_FALSE(wentBack);
  const std::int64_t error = static_cast<std::int64_t>(client->networkTime() - (gNow + gAhead));
  EXPECT_LT(std::llabs(error), 4000) << error;
  EXPECT_LT(std::llabs(client->estimator().offset() - gAhead), 4000);
}

TEST_F(SessionFixture, UpdatesEveryFrameAskAtMostTwiceASecond) {
  gNow = kSecond;
  for (int i = 0; i < 625; ++i) frame(16000, 0, 0);  // 10 s
  std::vector<std::uint64_t> asked;
  for (const auto& packet : requests.packets) {
    ASSERT_EQ(packet.size(), 8u);
    std::uint64_t t;
    std::memcpy(&t, packet.data(), 8);
    asked.push_back(t);
  }
  EXPECT_GE(asked.size(), 19u);
  EXPECT_LE(asked.size(), 21u);
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i] - asked[i - 1], 500000u);
  EXPECT_TRUE(client->estimator().synchronised());
}

}  // namespace
