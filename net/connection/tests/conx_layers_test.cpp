// The connection's cipher and channel layers over a loopback pair, alone and
// stacked with the compressed link as the connection stacks them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crc/crc32.h"
#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "net/connection/conx_cypher.h"
#include "net/connection/one_byte_channel_link.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/zlib_stream.h"
#include "net/crypto/mersenne_twister.h"
#include "net/crypto/salsa_cypher.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::conx::LightweightConxCypher;
using net::conx::OneByteChannelLink;
using net::core::drivers::Local;
using Bytes = std::vector<std::uint8_t>;

constexpr unsigned kWords = 17;
// Must exceed 65541 bytes, the longest packet a test puts on the bare pair: 4 of check and 65537
// of body.
constexpr unsigned kScratch = 70000;

struct KeyBlock {
  explicit KeyBlock(std::uint32_t base) {
    // The words differ within a block and between the two blocks: word 1 of toServer is
    // 0x12233445, that of toClient 0x56677889. Swapped keys or misplaced words therefore show up.
    for (unsigned i = 0; i < kWords; ++i) words[i] = base + i * 0x01010101u;
  }
  std::uint32_t words[kWords];
};

// What the sending side of a direction must put on the wire, worked out
// from the primitives.
struct ReferenceSender {
  // One generator serves two ends: its first output after seeding becomes the Salsa key material,
  // and what follows masks the packet checks. Drawing from it in between would shift every later
  // check.
  explicit ReferenceSender(const KeyBlock& key) {
    generator.seedByArray(key.words, kWords);
    std::uint8_t material[crypto::SalsaCypher::kKeyMaterialSize];
    generator.fillBytes(material, sizeof material);
    cypher = new crypto::SalsaCypher(material);
  }
  ~ReferenceSender() { delete cypher; }

  // Lays out a packet as four check bytes and then the enciphered body. Each call moves both the
  // keystream and the generator on, so call it once per packet, in sending order.
  Bytes packet(const Bytes& plain) {
    Bytes out(4 + plain.size());
    cypher->begin(out.data() + 4, static_cast<unsigned>(plain.size()));
    cypher->update(plain.data(), static_cast<unsigned>(plain.size()));
    cypher->end();
    // The CRC covers the plain text, so a receiver can test it only after deciphering the body.
    std::uint32_t check = crc::crc32(plain.data(), plain.size()) ^ generator.next();
    // Most significant byte first: a check of 0x0A0B0C0D goes out as 0A 0B 0C 0D.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(check >> (24 - 8 * i));
    return out;
  }

  crypto::MersenneTwister generator;
  // Owned; made in the constructor's body because its key material exists only once the generator
  // is seeded.
  crypto::SalsaCypher* cypher;
};

struct LayersFixture : testing::Test {
  void SetUp() override {
    Local::create(local, 8, kScratch, mem::getSystemDefaultPool());
    local->createPair(end1, end0);
    // Sees the raw bytes end1 sends, beneath any layer on end0. The recorder is destroyed before
    // end0, being declared later, hence the removal in TearDown.
    end0->addPacketsProcessor(&wire);
  }
  void TearDown() override { end0->removePacketsProcessor(&wire); }

  // The server's side on end0: receives with the client's send key.
  LinkRef serverCypher() {
    // The receive key comes before the send key, so the two ends pass the same blocks in opposite
    // order.
    return LightweightConxCypher::create(mem::getSystemDefaultPool(), end0, toServer.words, kWords, toClient.words,
                                         kWords);
  }
  LinkRef clientCypher() {
    return LightweightConxCypher::create(mem::getSystemDefaultPool(), end1, toClient.words, kWords, toServer.words,
                                         kWords);
  }
  void inject(const Bytes& bytes) { end1->send(bytes.data(), static_cast<unsigned>(bytes.size())); }

  testing_output::LogCapture log{"net"};
  KeyBlock toServer{0x11223344}, toClient{0x55667788};
  cstl::RefPtr<Local> local;
  LinkRef end1, end0;
  nettest::Recorder wire, got;
};

TEST_F(LayersFixture, PacketsTakeOneContinuousKeystreamAndOneGeneratorOutputEach) {
  LinkRef client = clientCypher();
  ASSERT_TRUE(client);
  ReferenceSender reference(toServer);
  const Bytes first(10, 'a'), second = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  client->send(first.data(), 10);
  client->send(second.data(), 10);
  ASSERT_EQ(wire.packets.size(), 2u);
  // The same reference makes both packets, so the second matches only if the link also carries its
  // state over from the first.
  EXPECT_EQ(wire.packets[0], reference.packet(first));
  EXPECT_EQ(wire.packets[1], reference.packet(second));
}

TEST_F(LayersFixture, BothEndsUnderstandEachOther) {
  LinkRef client = clientCypher(), server = serverCypher();
  ASSERT_TRUE(client && server);
  nettest::Recorder atClient;
  server->addPacketsProcessor(&got);
  client->addPacketsProcessor(&atClient);
  // The sizes lie around Salsa's 64-byte block, and 0 leaves a packet of the check alone. The
  // replies are 3 bytes longer, so the two directions move through their keystreams at different
  // rates.
  for (unsigned size : {0u, 1u, 63u, 64u, 65u, 1000u}) {
    Bytes up(size, static_cast<std::uint8_t>(size)), down(size + 3, 7);
    client->send(up.data(), size);
    server->send(down.data(), size + 3);
    ASSERT_EQ(got.packets.back(), up);
    ASSERT_EQ(atClient.packets.back(), down);
  }
  EXPECT_EQ(server->getState(), LINK_OPEN);
  EXPECT_EQ(client->getState(), LINK_OPEN);
}

TEST_F(LayersFixture, BadPacketsCloseTheLinkAndDeliverNothing) {
  struct Case {
    const char* name;
    Bytes packet;
  };
  ReferenceSender good(toServer);
  Bytes changedCheck = good.packet(Bytes(10, 'x'));
  changedCheck[2] ^= 0x01;
  // Needs a fresh sender: the receiver under test is new and expects a first packet, and the one
  // above has already made its first.
  Bytes changedBody = ReferenceSender(toServer).packet(Bytes(10, 'x'));
  // Byte 9 of the packet is byte 5 of the body, after the four check bytes.
  changedBody[9] ^= 0x80;
  // The short rows cannot hold a whole check, and the last body is one byte over the limit of
  // 65536.
  const Case cases[] = {
      {"changed check byte", changedCheck},
      {"changed body byte", changedBody},
      {"3 bytes", Bytes(3, 0)},
      {"empty", Bytes()},
      {"body over 65536 bytes", Bytes(4 + 65537, 0)},
  };
  for (const Case& c : cases) {
    LinkRef a, b;
    // Each case needs its own pair, since the bad packet closes the link.
    local->createPair(a, b);
    LinkRef server = LightweightConxCypher::create(mem::getSystemDefaultPool(), b, toServer.words, kWords,
                                                   toClient.words, kWords);
    nettest::Recorder seen;
    server->addPacketsProcessor(&seen);
    a->send(c.packet.data(), static_cast<unsigned>(c.packet.size()));
    EXPECT_TRUE(seen.packets.empty()) << c.name;
    EXPECT_NE(server->getState(), LINK_OPEN) << c.name;
    a->close();
  }
}

TEST_F(LayersFixture, APacketTooLargeToEncipherClosesTheLinkUnsent) {
  LinkRef client = clientCypher();
  Bytes huge(LightweightConxCypher::kSendCapacity + 1);
  client->send(huge.data(), static_cast<unsigned>(huge.size()));
  EXPECT_TRUE(wire.packets.empty());
  EXPECT_NE(client->getState(), LINK_OPEN);
  EXPECT_FALSE(log.lines.empty());
}

TEST_F(LayersFixture, AChannelReachesOnlyItsOwnChannel) {
  LinkRef channels[3];
  const std::uint8_t numbers[3] = {2, 3, 255};
  nettest::Recorder seen[3];
  for (int i = 0; i < 3; ++i) {
    OneByteChannelLink::create(channels[i], end0, numbers[i], mem::getSystemDefaultPool());
    ASSERT_TRUE(channels[i]);
    channels[i]->addPacketsProcessor(&seen[i]);
  }
  inject({3, 'a', 'b'});
  // An empty packet has no channel byte to read, so it belongs to no channel; the 4 below is a
  // number nobody listens on.
  inject({});
  inject({4, 'z'});
  EXPECT_TRUE(seen[0].packets.empty());
  ASSERT_EQ(seen[1].packets.size(), 1u);
  EXPECT_EQ(seen[1].text(0), "ab");
  EXPECT_TRUE(seen[2].packets.empty());
}

TEST_F(LayersFixture, AChannelPutsItsNumberInFront) {
  LinkRef channel;
  OneByteChannelLink::create(channel, end1, 3, mem::getSystemDefaultPool());
  channel->send("hi", 2);
  ASSERT_EQ(wire.packets.size(), 1u);
  // The escape ends at the h, which is no hex digit, so this is the byte 3 followed by "hi".
  EXPECT_EQ(wire.text(0), "\x03hi");
  LinkRef none;
  OneByteChannelLink::create(none, LinkRef(), 3, mem::getSystemDefaultPool());
  EXPECT_FALSE(none);
}

using net::core::drivers::LightweightZlibStream;

TEST_F(LayersFixture, AnEmptyKeepAliveIsOnePlainByteBeforeCompression) {
  LinkRef compressed = LightweightZlibStream::create(end1, mem::getSystemDefaultPool());
  LinkRef unpacked = LightweightZlibStream::create(end0, mem::getSystemDefaultPool());
  LinkRef keepAlive;
  OneByteChannelLink::create(keepAlive, compressed, 255, mem::getSystemDefaultPool());
  unpacked->addPacketsProcessor(&got);
  keepAlive->send("", 0);
  ASSERT_EQ(got.packets.size(), 1u);
  // The braces make a vector of one byte with the value 255, not 255 bytes. The receiving side
  // undoes only the compression, so the channel number is still there.
  EXPECT_EQ(got.packets[0], Bytes{255});
}

// From the top down, each side has the channel, the compression and the cipher. Compression must
// come above the cipher, because enciphered bytes hardly shrink.
TEST_F(LayersFixture, TheWholeStackCarriesPacketsBothWays) {
  auto pool = mem::getSystemDefaultPool();
  LinkRef clientTop, serverTop;
  LinkRef clientZ = LightweightZlibStream::create(clientCypher(), pool);
  LinkRef serverZ = LightweightZlibStream::create(serverCypher(), pool);
  OneByteChannelLink::create(clientTop, clientZ, 0, pool);
  OneByteChannelLink::create(serverTop, serverZ, 0, pool);
  ASSERT_TRUE(clientTop && serverTop);
  nettest::Recorder atClient;
  serverTop->addPacketsProcessor(&got);
  clientTop->addPacketsProcessor(&atClient);
  for (int i = 0; i < 20; ++i) {
    // The replies grow from 0 to 1900 bytes, so the first round also carries an empty packet
    // through all the layers.
    std::string up = "request " + std::to_string(i), down(i * 100, 'r');
    clientTop->send(up.data(), static_cast<unsigned>(up.size()));
    serverTop->send(down.data(), static_cast<unsigned>(down.size()));
    ASSERT_EQ(got.text(i), up);
    ASSERT_EQ(atClient.text(i), down);
  }
  // The wire carries no plain text.
  for (const Bytes& packet : wire.packets)
    EXPECT_EQ(std::string(packet.begin(), packet.end()).find("request"), std::string::npos);
}

}  // namespace
