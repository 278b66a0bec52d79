// The whole connection stack over a loopback pair with both ends sending at
// once: each end's receive runs on the other end's thread, beside its own send.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/mem/allocation.h"
#include "net/connection/conx_cypher.h"
#include "net/connection/one_byte_channel_link.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/zlib_stream.h"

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

}  // namespace
