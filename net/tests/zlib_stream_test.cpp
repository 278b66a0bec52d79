// The compressed link over a loopback pair, with plain zlib as the peer.
#include "net/core/drivers/zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "net/core/drivers/local.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::LightweightZlibStream;
using net::core::drivers::Local;
using net::core::drivers::ZlibArena;
using Bytes = std::vector<std::uint8_t>;

constexpr unsigned kScratch = 70000;

// The seed fixes the sequence, so packet contents and compressed sizes repeat from run to run.
Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

// The casts are unchecked: only a link made by LightweightZlibStream::create may be passed.
LightweightZlibStream* layerOf(const LinkRef& link) {
  return static_cast<LightweightZlibStream*>(static_cast<detail::GenericLightweight*>(link.get()));
}

// Inflates a whole wire stream with plain zlib.
Bytes plainInflate(const Bytes& stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15), Z_OK);
  Bytes out(1 << 20);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Z_OK and not Z_STREAM_END, because the sender flushes after each packet and never finishes the
  // stream.
  EXPECT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

// sender and receiver are layers over the two ends of one loopback pair. wire sits on end0 itself
// and records the compressed bytes, while got sits on the receiver and records what comes out
// after inflating.
struct ZlibStreamFixture : testing::Test {
  void SetUp() override {
    Local::create(local, 4, kScratch, mem::getSystemDefaultPool());
    local->createPair(end1, end0);
    sender = LightweightZlibStream::create(end1, mem::getSystemDefaultPool());
    receiver = LightweightZlibStream::create(end0, mem::getSystemDefaultPool());
    ASSERT_TRUE(sender && receiver);
    end0->addPacketsProcessor(&wire);
    receiver->addPacketsProcessor(&got);
  }
  // wire is declared after end0 and so destroyed before it, which is why it is taken off the link
  // first.
  void TearDown() override { end0->removePacketsProcessor(&wire); }

  // Puts raw bytes on the wire towards the receiver.
  void inject(const Bytes& bytes) { end1->send(bytes.data(), static_cast<unsigned>(bytes.size())); }

  testing_output::LogCapture log{"net"};
  cstl::RefPtr<Local> local;
  LinkRef end1, end0, sender, receiver;
  nettest::Recorder wire, got;
};

TEST_F(ZlibStreamFixture, AnEmptyPacketArrivesEmpty) {
  sender->send("", 0);
  ASSERT_EQ(got.packets.size(), 1u);
  EXPECT_TRUE(got.packets[0].empty());
  // The zlib header and an empty sync-flushed block without its 00 00 FF FF.
  EXPECT_EQ(wire.packets[0].size(), 3u);
  EXPECT_EQ(receiver->getState(), LINK_OPEN);
}

TEST_F(ZlibStreamFixture, TheSecondOfTwoIdenticalPacketsIsMuchShorter) {
  const Bytes packet = randomBytes(500, 1);
  sender->send(packet.data(), 500);
  sender->send(packet.data(), 500);
  ASSERT_EQ(got.packets.size(), 2u);
  EXPECT_EQ(got.packets[0], packet);
  EXPECT_EQ(got.packets[1], packet);
  // Random bytes do not compress, so the first packet grows a little. The second is found whole in
  // the compressor's window and shrinks to a few back-references, as one match covers up to 258
  // bytes.
  EXPECT_GT(wire.packets[0].size(), 500u);
  EXPECT_LT(wire.packets[1].size(), 20u);
}

TEST_F(ZlibStreamFixture, TheWireIsOneZlibStreamWithoutTheFlushTails) {
  Bytes stream, sent;
  // The packets are 100, 800, 1500, 2200 and 2900 bytes long. Every third byte is set to the same
  // letter, so there is something to compress.
  for (unsigned i = 0; i < 5; ++i) {
    Bytes packet = randomBytes(100 + i * 700, i);
    for (std::size_t j = 0; j < packet.size(); j += 3) packet[j] = 'a';
    // Two ranges, so both fragments go through the compressor.
    Fragment tail{nullptr, nullptr, packet.data() + 10, static_cast<std::uint32_t>(packet.size() - 10)};
    Fragment head{nullptr, &tail, packet.data(), 10};
    LinkList target{nullptr, sender.get()};
    sender->driver()->send(&target, &head);
    const Bytes& onWire = wire.packets.back();
    stream.insert(stream.end(), onWire.begin(), onWire.end());
    // Each packet travels without the four bytes that end a sync flush. Put back here, they make
    // the joined packets one stream that plain zlib can read.
    stream.insert(stream.end(), {0x00, 0x00, 0xFF, 0xFF});
    sent.insert(sent.end(), packet.begin(), packet.end());
    ASSERT_EQ(got.packets.back(), packet);
  }
  EXPECT_EQ(plainInflate(stream), sent);
}

// Random bytes come out of the compressor no smaller than they went in, so 32768 of them do not
// fit. Nothing may reach the wire, not even a part.
TEST_F(ZlibStreamFixture, APacketThatWouldFillTheBufferClosesTheLink) {
  const Bytes incompressible = randomBytes(32768, 2);
  sender->send(incompressible.data(), 32768);
  EXPECT_TRUE(wire.packets.empty());
  EXPECT_EQ(sender->getState(), LINK_CLOSED);
  EXPECT_FALSE(log.lines.empty());
}

TEST_F(ZlibStreamFixture, ADecompressedPacketThatWouldFillTheBufferClosesTheLink) {
  // A peer's stream whose one packet inflates to 32768 bytes.
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  Bytes zeros(32768), out(1024);
  z.next_in = zeros.data();
  z.avail_in = 32768;
  z.next_out = out.data();
  z.avail_out = 1024;
  ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  // Cuts off the four flush bytes, which the receiver does not expect on the wire. The zeros
  // shrink to far less than 1024 bytes, so it is the inflated size that hits the limit.
  out.resize(1024 - z.avail_out - 4);
  deflateEnd(&z);
  inject(out);
  EXPECT_TRUE(got.packets.empty());
  // Checked on end0, so the close must have reached the link below the receiver.
  EXPECT_NE(end0->getState(), LINK_OPEN);
}

// The sender's compressor still remembers the lost packet, so the third one points 2000 bytes
// back. The receiver has put out only the 5 bytes of the greeting, and inflate rejects such a
// distance.
TEST_F(ZlibStreamFixture, ADroppedPacketMakesTheNextFailAndClose) {
  const Bytes unique = randomBytes(2000, 3);
  sender->send("hello", 5);
  end0->removePacketsProcessor(layerOf(receiver));  // the wire loses the next packet
  sender->send(unique.data(), 2000);
  end0->addPacketsProcessor(layerOf(receiver));
  // Refers back into the lost packet, further than the receiver has output.
  sender->send(unique.data(), 2000);
  ASSERT_EQ(got.packets.size(), 1u);
  EXPECT_NE(receiver->getState(), LINK_OPEN);
  EXPECT_FALSE(log.lines.empty());
}

TEST_F(ZlibStreamFixture, GarbageClosesTheLink) {
  // A valid zlib header, followed by a block of the type that deflate reserves, which inflate
  // reports as an error.
  inject({0x78, 0xDA, 0xFF, 0xFF, 0xFF});
  EXPECT_TRUE(got.packets.empty());
  EXPECT_NE(receiver->getState(), LINK_OPEN);
}

TEST_F(ZlibStreamFixture, ZlibStaysInsideItsBlocksAndOffItsStream) {
  const Bytes packet = randomBytes(20000, 4);
  sender->send(packet.data(), 20000);
  ASSERT_EQ(got.packets.size(), 1u);
  auto* s = layerOf(sender);
  auto* r = layerOf(receiver);
  // Read after a packet has passed, because inflate allocates its window only when it first needs
  // it.
  const std::size_t deflateUse = s->deflateArena().highWater(), inflateUse = r->inflateArena().highWater();
  RecordProperty("deflate_high_water", static_cast<int>(deflateUse));
  RecordProperty("inflate_high_water", static_cast<int>(inflateUse));
  EXPECT_LE(deflateUse, LightweightZlibStream::kDeflateBlockSize);
  EXPECT_LE(inflateUse, LightweightZlibStream::kInflateBlockSize);
  EXPECT_GT(inflateUse, 32768u);  // the window came at the first packet
}

TEST(ZlibArenaTest, HandsOutMemoryOnlyPastTheStreamAndRefusesBeyondTheBlock) {
  // Exactly sized, so that ASan sees any write past the end.
  std::vector<std::uint8_t> small(4096);
  ZlibArena tight(small.data(), small.size());
  // Deflate's window alone needs far more than 4096 bytes, so the arena must refuse, and zlib
  // turns the refusal into Z_MEM_ERROR.
  EXPECT_EQ(deflateInit2(tight.stream(), 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY), Z_MEM_ERROR);
  EXPECT_LE(tight.highWater(), small.size());

  std::vector<std::uint8_t> block(LightweightZlibStream::kInflateBlockSize);
  ZlibArena arena(block.data(), block.size());
  z_stream* z = arena.stream();
  ASSERT_EQ(inflateInit2(z, 15), Z_OK);
  auto* state = reinterpret_cast<std::uint8_t*>(z->state);
  // The z_stream lies at the start of the block. Memory handed out must begin behind it, or zlib
  // would overwrite its own stream.
  EXPECT_GE(state, block.data() + sizeof(z_stream));
  EXPECT_EQ(z->opaque, &arena);
  inflateEnd(z);
}

}  // namespace
