// The whole connection stack over a loopback pair with both ends sending at
// once: each end's receive runs on the other end's thread, beside its own send.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/mem/allocation.h"
#include "net/connection/conx_cypher.h"
#include "net/connection/one_byte_channel_link.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/zlib_stream.h"
#include "net/core/ext/driver_interfaces.h"

namespace {

using namespace net::core;
using net::conx::LightweightConxCypher;
using net::conx::OneByteChannelLink;

constexpr int kPackets = 2000;
constexpr unsigned kSize = 120;

// Counts packets in order: each carries its sequence number in its first bytes.
class Counter : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    int sequence = -1;
    if (size == kSize) std::memcpy(&sequence, data, sizeof sequence);
    if (sequence != next.load()) bad = true;
    ++next;
  }
  std::atomic<int> next{0};
  std::atomic<bool> bad{false};
};

LinkRef stack(const LinkRef& end, const std::uint32_t* receiveKey, const std::uint32_t* sendKey) {
  auto pool = mem::getSystemDefaultPool();
  LinkRef top;
  OneByteChannelLink::create(
      top,
      drivers::LightweightZlibStream::create(LightweightConxCypher::create(pool, end, receiveKey, 17, sendKey, 17),
                                             pool),
      0, pool);
  return top;
}

void sendAll(const LinkRef& link) {
  std::uint8_t packet[kSize] = {};
  for (int i = 0; i < kPackets; ++i) {
    std::memcpy(packet, &i, sizeof i);
    packet[kSize - 1] = static_cast<std::uint8_t>(i);
    link->send(packet, kSize);
  }
}

TEST(ConxThreadsTest, BothEndsSendAtOnceAndEveryPacketArrivesInOrder) {
  std::uint32_t up[17], down[17];
  for (unsigned i = 0; i < 17; ++i) {
    up[i] = i * 3 + 1;
    down[i] = i * 5 + 2;
  }
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 1, 65536 + 8, mem::getSystemDefaultPool());
  LinkRef end1, end0;
  local->createPair(end1, end0);
  LinkRef client = stack(end1, down, up), server = stack(end0, up, down);
  ASSERT_TRUE(client && server);
  Counter atClient, atServer;
  client->addPacketsProcessor(&atClient);
  server->addPacketsProcessor(&atServer);
  std::thread a([&] { sendAll(client); });
  std::thread b([&] { sendAll(server); });
  a.join();
  b.join();
  EXPECT_EQ(atServer.next.load(), kPackets);
  EXPECT_EQ(atClient.next.load(), kPackets);
  EXPECT_FALSE(atServer.bad.load());
  EXPECT_FALSE(atClient.bad.load());
  EXPECT_EQ(client->getState(), LINK_OPEN);
  client->removePacketsProcessor(&atClient);
  server->removePacketsProcessor(&atServer);
}

// A flag one thread raises and others wait for, with a bound.
class Signal {
 public:
  void raise() {
    std::lock_guard guard(lock_);
    raised_ = true;
    changed_.notify_all();
  }
  bool waitFor(std::chrono::milliseconds bound) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, bound, [&] { return raised_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// Tells of the first packet and keeps the delivering thread inside its
// link's delivery until the receiving end has been dropped.
class Holder : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void*, unsigned) override {
    arrived.raise();
    dropped.waitFor(std::chrono::seconds(5));
  }
  Signal arrived;
  Signal dropped;
};

LinkRef innerOf(const LinkRef& layer) {
  LinkRef inner;
  layer->driver()->asWrappingDriver()->unwrapLink(inner, layer);
  return inner;
}

// Sends until told to stop, within a bound.
void sendUntil(const LinkRef& link, const std::atomic<bool>& stop) {
  std::uint8_t packet[kSize] = {};
  for (int i = 0; i < 200000 && !stop.load(); ++i) {
    std::memcpy(packet, &i, sizeof i);
    link->send(packet, kSize);
  }
}

struct Pair {
  Pair() {
    for (unsigned i = 0; i < 17; ++i) {
      up[i] = i * 3 + 1;
      down[i] = i * 5 + 2;
    }
    drivers::Local::create(local, 1, 65536 + 8, mem::getSystemDefaultPool());
    local->createPair(end1, end0);
    client = stack(end1, down, up);
    server = stack(end0, up, down);
  }
  std::uint32_t up[17], down[17];
  cstl::RefPtr<drivers::Local> local;
  LinkRef end1, end0, client, server;
};

// The receiving end's last outside reference goes while the sender's thread
// is still inside the layers' delivery: they go on that thread once it
// leaves them, and nothing touches them after.
TEST(ConxThreadsTest, LayersDroppedWhileTheyDeliverGoOnTheDeliveringThread) {
  Pair pair;
  ASSERT_TRUE(pair.client && pair.server);
  Holder holder;
  ASSERT_TRUE(innerOf(pair.client)->addPacketsProcessor(&holder));
  std::atomic<bool> stop{false};
  std::thread sender([&] { sendUntil(pair.server, stop); });
  EXPECT_TRUE(holder.arrived.waitFor(std::chrono::seconds(5)));
  pair.client.reset();
  holder.dropped.raise();
  stop = true;
  sender.join();
}

// Many times over, the receiving end is dropped at some moment of a stream;
// a drop that meets a delivery under way must neither free a layer under it
// nor let both threads take a layer apart at once.
TEST(ConxThreadsTest, LayersDroppedDuringAStreamAtAnyMomentGoOnce) {
  for (int round = 0; round < 200; ++round) {
    Pair pair;
    ASSERT_TRUE(pair.client && pair.server);
    Counter atClient;
    pair.client->addPacketsProcessor(&atClient);
    std::atomic<bool> stop{false};
    std::thread sender([&] { sendUntil(pair.server, stop); });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (atClient.next.load() < 1 + round % 7 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_GE(atClient.next.load(), 1 + round % 7);
    pair.client.reset();
    stop = true;
    sender.join();
  }
}

}  // namespace
