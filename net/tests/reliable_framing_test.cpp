// The message-boundary and content-check layers over the loopback driver:
// the raw end of a pair plays the stream (or datagram) peer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "core/tests/pool_test_support.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/reliable_boundary.h"
#include "net/core/drivers/reliable_content.h"
#include "net/core/drivers/wrap_for_reliability.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Local;
using net::core::drivers::ReliableBoundary;
using net::core::drivers::ReliableContent;
using Bytes = std::vector<std::uint8_t>;

// Builds the expected length prefix independently of the layer, lowest seven bits first, with the
// top bit set while more bytes follow. For 300 the low bits are 0x2C, giving 0xAC, and the
// remaining 2 gives 0x02. The loop tests at its end so that length 0 still yields one byte.
Bytes prefix(std::uint64_t length) {
  Bytes out;
  do {
    std::uint8_t byte = length & 0x7F;
    length >>= 7;
    out.push_back(length ? byte | 0x80 : byte);
  } while (length);
  return out;
}

// Stepping by 7 makes the pattern repeat only after 256 bytes, so lost or shifted bytes show up in
// a comparison; the seed tells neighbouring messages apart.
Bytes message(std::uint32_t length, std::uint8_t seed) {
  Bytes out(length);
  for (std::uint32_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
  return out;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The raw end sees the wire bytes; the wrapped end is the layer's link.
template <typename Layer>
struct LayerFixture : testing::Test {
  // Wraps one end of a loopback pair and leaves the other raw, so a test can feed arbitrary wire
  // bytes and see what the layer writes. The maximum matters to the boundary layer and is ignored
  // for the content layer.
  void build(const mem::PoolRef& pool, std::uint32_t maxMessage = ReliableBoundary::kDefaultMaxMessage) {
    Local::create(local, 1, 1 << 18, mem::getSystemDefaultPool());
    // The two create functions take different arguments, so the branch for the other layer must
    // not be compiled.
    if constexpr (std::is_same_v<Layer, ReliableBoundary>)
      layer = ReliableBoundary::create(local.get(), 1, pool, maxMessage);
    else
      layer = ReliableContent::create(local.get(), 1, pool);
    // A fatal assertion leaves build alone, not the test that called it.
    ASSERT_TRUE(layer);
    LinkRef near;
    local->createPair(near, raw);
    layer->asWrappingDriver()->wrapLink(wrapped, near);
    ASSERT_TRUE(wrapped);
    ASSERT_EQ(wrapped->getState(), LINK_OPEN);
    wrapped->addPacketsProcessor(&heard);
    raw->addPacketsProcessor(&wire);
  }
  void SetUp() override { build(mem::getSystemDefaultPool()); }
  // The recorders are declared after the links and so are destroyed first; they have to be
  // unregistered while they still exist. The null checks let a test release its links early and
  // still have this run again at the end.
  void TearDown() override {
    if (wrapped) wrapped->removePacketsProcessor(&heard);
    if (raw) raw->removePacketsProcessor(&wire);
  }
  void feed(const Bytes& piece) { raw->send(piece.data(), static_cast<unsigned>(piece.size())); }

  cstl::RefPtr<Local> local;
  cstl::RefPtr<Layer> layer;
  LinkRef raw;
  LinkRef wrapped;
  nettest::Recorder heard;
  nettest::Recorder wire;
};

using BoundaryFixture = LayerFixture<ReliableBoundary>;
using ContentFixture = LayerFixture<ReliableContent>;

TEST_F(BoundaryFixture, WritesTheLengthInSevenBitGroupsBeforeTheMessage) {
  const std::pair<std::uint32_t, Bytes> table[] = {
      {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {300, {0xAC, 0x02}}, {16384, {0x80, 0x80, 0x01}}};
  for (const auto& [length, expected] : table) {
    SCOPED_TRACE(length);
    wire.packets.clear();
    Bytes body = message(length, 3);
    // Two ranges, so the prefix goes in front of a fragment tree.
    std::uint32_t half = length / 2;
    // For length 127 the halves are 63 and 64 bytes; for length 0 both are empty and the prefix
    // alone goes out.
    wrapped->sendPair(body.data(), half, body.data() + half, length - half);
    ASSERT_EQ(wire.packets.size(), 1u);
    Bytes framed = expected;
    append(framed, body);
    EXPECT_EQ(wire.packets[0], framed);
  }
}

enum class Split { Whole, PerMessage, OneByte, InsidePrefix };

struct FramingCase {
  const char* name;
  std::vector<std::uint32_t> lengths;
  Split split;
};

class Framing : public BoundaryFixture, public testing::WithParamInterface<FramingCase> {};

// Frames are built by hand and fed to the raw end cut up in the way the case names. The messages
// heard must match those sent, whatever the cuts.
TEST_P(Framing, DeliversEveryMessageOnceWholeAndInOrder) {
  const FramingCase& c = GetParam();
  std::vector<Bytes> frames;
  std::vector<Bytes> sent;
  for (std::size_t i = 0; i < c.lengths.size(); ++i) {
    sent.push_back(message(c.lengths[i], static_cast<std::uint8_t>(i + 1)));
    Bytes frame = prefix(c.lengths[i]);
    append(frame, sent.back());
    frames.push_back(frame);
  }
  Bytes stream;
  for (const Bytes& f : frames) append(stream, f);
  switch (c.split) {
    case Split::Whole:
      feed(stream);
      break;
    case Split::PerMessage:
      for (const Bytes& f : frames) feed(f);
      break;
    case Split::OneByte:
      // A prefix or a body can be interrupted after any byte here, so the layer has to carry its
      // progress from one piece to the next.
      for (std::uint8_t b : stream) feed({b});
      break;
    case Split::InsidePrefix:
      // Each frame cut after its first byte, so every prefix of 2 bytes or more is torn.
      for (const Bytes& f : frames) {
        // For length 128 the first piece is 0x80, which promises another byte, and the second
        // starts with the 0x01 that completes it.
        feed({f[0]});
        feed({f.begin() + 1, f.end()});
      }
      break;
  }
  // Has to be fatal, since the loop below indexes heard by the positions in sent.
  ASSERT_EQ(heard.packets.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(heard.packets[i], sent[i]) << "message " << i;
  EXPECT_EQ(wrapped->getState(), LINK_OPEN);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Framing,
    testing::Values(FramingCase{"Empty", {0}, Split::PerMessage},
                    FramingCase{"EmptyAsTheLastByteOfAPiece", {5, 0}, Split::Whole},
                    FramingCase{"LongestOneBytePrefix", {127}, Split::PerMessage},
                    FramingCase{"ShortestTwoBytePrefix", {128}, Split::PerMessage},
                    FramingCase{"LongestTwoBytePrefix", {16383}, Split::PerMessage},
                    FramingCase{"ShortestThreeBytePrefix", {16384}, Split::PerMessage},
                    FramingCase{"InlineLimit", {8192, 8193}, Split::PerMessage},
                    FramingCase{"SeveralInOnePiece", {3, 0, 200, 9000, 1, 0}, Split::Whole},
                    FramingCase{"OneBytePieces", {300, 0, 8193, 2}, Split::OneByte},
                    FramingCase{"PrefixSplitAcrossPieces", {16384, 200, 128}, Split::InsidePrefix}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares addresses, not just bytes, to show that nothing was copied on the way. The stream has
// to stay alive and unchanged until the checks are done.
TEST_F(BoundaryFixture, AMessageWholeInOnePieceIsDeliveredFromThePieceItself) {
  Bytes stream = prefix(10);
  append(stream, message(10, 1));
  append(stream, prefix(9000));
  append(stream, message(9000, 2));
  feed(stream);
  ASSERT_EQ(heard.addresses.size(), 2u);
  EXPECT_EQ(heard.addresses[0], stream.data() + 1);
  // Length 10 has a one-byte prefix and 9000 a two-byte one, so the second body starts at offset 1
  // + 10 + 2 = 13.
  EXPECT_EQ(heard.addresses[1], stream.data() + 1 + 10 + 2);
}

struct BoundaryPoolFixture : BoundaryFixture {
  void SetUp() override { build(host.ref); }
  testsupport::RecordingHost host;
};

TEST_F(BoundaryPoolFixture, ALongMessageGrowsAHeapBufferThatLaterMessagesReuse) {
  // Counted after the fixture has built its driver and link, so that the difference is due to the
  // messages alone.
  const std::size_t blocksBefore = host.pool.allocations.size();
  Bytes big = message(100000, 9);
  Bytes frame = prefix(big.size());
  append(frame, big);
  // In two pieces, so the message is reassembled rather than passed through.
  feed({frame.begin(), frame.begin() + 5000});
  feed({frame.begin() + 5000, frame.end()});
  ASSERT_EQ(heard.packets.size(), 1u);
  EXPECT_EQ(heard.packets[0], big);
  ASSERT_EQ(host.pool.allocations.size(), blocksBefore + 1);
  // One block of the full length, requested once the prefix is known, rather than a buffer that
  // grows with the pieces.
  EXPECT_EQ(host.pool.allocations.back().size, 100000u);
  EXPECT_EQ(host.pool.allocations.back().align, 4u);
  const void* heap = heard.addresses[0];

  Bytes small = message(10, 4);
  Bytes smallFrame = prefix(10);
  append(smallFrame, small);
  // One prefix byte and three of the ten body bytes. The cut forces reassembly, which now goes
  // into the existing heap buffer although the message is short.
  feed({smallFrame.begin(), smallFrame.begin() + 4});
  feed({smallFrame.begin() + 4, smallFrame.end()});
  ASSERT_EQ(heard.packets.size(), 2u);
  EXPECT_EQ(heard.packets[1], small);
  EXPECT_EQ(heard.addresses[1], heap);
  EXPECT_EQ(host.pool.allocations.size(), blocksBefore + 1);

  // The last release gives the buffer back.
  std::size_t liveWithBuffer = host.pool.live.size();
  // The recorder must be off the link before the link is released. The live count is taken
  // beforehand, so a drop of exactly one can be put down to this release.
  TearDown();
  wrapped.reset();
  EXPECT_EQ(host.pool.live.size(), liveWithBuffer - 1);
  EXPECT_EQ(host.pool.live.count(const_cast<void*>(heap)), 0u);
}

// Bytes after which the stream cannot be followed: the link closes, the
// message behind them is never delivered and the log says why.
struct ViolationCase {
  const char* name;
  Bytes stream;
  // A part of the expected log text, searched for as a substring.
  const char* reported;
  // Passed to the recording pool once the link is built; 0 in the cases that need no failed
  // allocation.
  int refusedAllocations;
  std::uint32_t maxMessage;
};

class Violation : public BoundaryPoolFixture, public testing::WithParamInterface<ViolationCase> {
 protected:
  void SetUp() override { build(host.ref, GetParam().maxMessage); }
};

// A good message comes first, to show that what precedes the violation is still delivered. A
// well-formed one follows in the same piece and another in a later piece, and neither may come
// through.
TEST_P(Violation, ClosesTheLinkAndDeliversNothingMore) {
  const ViolationCase& c = GetParam();
  testing_output::LogCapture log("net");
  // Set after SetUp, or the refusal would hit the construction of the layer instead of the message
  // buffer.
  host.pool.failAllocations = c.refusedAllocations;
  Bytes stream = prefix(2);
  append(stream, {'o', 'k'});
  append(stream, c.stream);
  append(stream, prefix(3));
  append(stream, {'a', 'b', 'c'});
  feed(stream);
  feed({0x01, 'x'});
  ASSERT_EQ(heard.packets.size(), 1u);
  EXPECT_EQ(heard.text(0), "ok");
  EXPECT_EQ(wrapped->getState(), LINK_CLOSED);
  // A single change means that the second feed did not report the closing again.
  ASSERT_EQ(heard.stateChanges.size(), 1u);
  EXPECT_EQ(heard.stateChanges[0].state, LINK_CLOSED);
  EXPECT_NE(log.text().find(c.reported), std::string::npos) << log.text();
}

// Five groups of seven bits hold 35 bits, so FF FF FF FF 7F encodes 34359738367, too much even
// when the maximum is the largest 32-bit value. The case with 1001 is one above its limit of 1000.
// In the last case the 9000 bytes never arrive whole, so a buffer is needed and its allocation is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Violation,
    testing::Values(
        ViolationCase{"SixBytePrefix", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, "length prefix runs past 5", 0, 1000},
        ViolationCase{"LengthAboveTheMaximum", prefix(1001), "above 1000", 0, 1000},
        ViolationCase{"LengthPastThirtyTwoBits", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "above 4294967295", 0, 0xFFFFFFFFu},
        ViolationCase{"BufferRefused", prefix(9000), "no buffer for a message of 9000", 1,
                      ReliableBoundary::kDefaultMaxMessage}),
    [](const auto& info) { return std::string(info.param.name); });

// Complements the case one above the limit: a length equal to the maximum is accepted. The cut at
// byte 100 makes the message pass through reassembly as well.
TEST_F(BoundaryFixture, TheLongestMessageAllowedStillArrives) {
  // SetUp has already built a layer with the default maximum, so the recorders are taken off and
  // both links released before build replaces everything.
  TearDown();
  wrapped.reset();
  raw.reset();
  build(mem::getSystemDefaultPool(), 9000);
  Bytes body = message(9000, 5);
  Bytes frame = prefix(9000);
  append(frame, body);
  feed({frame.begin(), frame.begin() + 100});
  feed({frame.begin() + 100, frame.end()});
  ASSERT_EQ(heard.packets.size(), 1u);
  EXPECT_EQ(heard.packets[0], body);
}

TEST_F(ContentFixture, SendsTheBigEndianCrcOfTheWholeMessageFirst) {
  const std::string texts[] = {"", "a", "hello, reliable world"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    wire.packets.clear();
    std::size_t half = text.size() / 2;
    // Sending in two ranges shows that the check runs on across them. For the one-byte text the
    // first range is empty and the second carries the byte.
    wrapped->sendPair(text.data(), static_cast<unsigned>(half), text.data() + half,
                      static_cast<unsigned>(text.size() - half));
    ASSERT_EQ(wire.packets.size(), 1u);
    auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    // The highest byte goes first, so a check of 0x11223344 is sent as 11 22 33 44.
    Bytes expected = {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                      static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    append(expected, {text.begin(), text.end()});
    EXPECT_EQ(wire.packets[0], expected);
  }
  // Refers to the last text, which is 21 characters long, behind its four check bytes.
  EXPECT_EQ(wire.packets[0].size(), 4u + 21u);
}

// The CRC-32 of no bytes is 0, so the wire carries four zero bytes. Fed back, they must give one
// empty message and not be dropped.
TEST_F(ContentFixture, TheCheckOfAnEmptyMessageIsZero) {
  wrapped->send(nullptr, 0);
  ASSERT_EQ(wire.packets.size(), 1u);
  EXPECT_EQ(wire.packets[0], (Bytes{0, 0, 0, 0}));
  feed(wire.packets[0]);
  ASSERT_EQ(heard.packets.size(), 1u);
  EXPECT_TRUE(heard.packets[0].empty());
}

TEST_F(ContentFixture, AnyFlippedBitDropsTheMessageAndKeepsTheLinkOpen) {
  const std::string text = "payload";
  wrapped->send(text.data(), static_cast<unsigned>(text.size()));
  const Bytes good = wire.packets.at(0);
  // Covers the four check bytes as well as the seven of the text, 88 bits in all. Bit 37, for
  // example, is mask 0x20 in byte 4, the first byte of the text.
  for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
    Bytes bad = good;
    bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    feed(bad);
  }
  EXPECT_TRUE(heard.packets.empty());
  EXPECT_EQ(wrapped->getState(), LINK_OPEN);
  feed(good);
  ASSERT_EQ(heard.packets.size(), 1u);
  EXPECT_EQ(heard.text(0), text);
  // Delivered in place, behind the check.
  EXPECT_EQ(heard.addresses[0], good.data() + 4);
}

TEST_F(ContentFixture, AMessageShorterThanItsCheckIsDropped) {
  // The bytes are zero on purpose: zeros are the right check for an empty message, so these pieces
  // can be refused only for being too short.
  for (std::size_t size = 0; size < 4; ++size) feed(Bytes(size, 0));
  EXPECT_TRUE(heard.packets.empty());
  EXPECT_EQ(wrapped->getState(), LINK_OPEN);
}

TEST_F(ContentFixture, NothingArrivesOnceTheLinkIsClosed) {
  // Yields a message with a correct check, so that the closed state alone can stop it later.
  wrapped->send("x", 1);
  Bytes good = wire.packets.at(0);
  wrapped->close();
  EXPECT_EQ(wrapped->getState(), LINK_CLOSED);
  // The pair's end is closed too, so hand the inner link's bytes over directly.
  static_cast<drivers::ReliableContentLink*>(wrapped.get())->onPacket(raw, good.data(), static_cast<unsigned>(good.size()));
  EXPECT_TRUE(heard.packets.empty());
}

// A driver that declares what it is told and does nothing.
class DeclaringDriver : public Driver {
 public:
  explicit DeclaringDriver(std::uint32_t capabilities) : Driver(capabilities, mem::getSystemDefaultPool()) {}
  void poll() override {}
  void send(LinkList*, const Fragment*) override {}
};

struct StackingCase {
  const char* name;
  std::uint32_t transport;
  std::vector<const char*> layers;  // outermost first
};

class Stacking : public testing::TestWithParam<StackingCase> {};

// Finds the layer by its dynamic type; a driver that is neither layer counts as the transport.
const char* layerName(Driver* d) {
  if (dynamic_cast<ReliableBoundary*>(d)) return "boundary";
  if (dynamic_cast<ReliableContent*>(d)) return "content";
  return "transport";
}

TEST_P(Stacking, AddsWhatIsMissingAndNothingTwice) {
  const StackingCase& c = GetParam();
  const mem::PoolRef& pool = mem::getSystemDefaultPool();
  DriverRef transport = new (MEM_NEW_IN(pool)) DeclaringDriver(c.transport);
  DriverRef top = drivers::wrapForReliability(transport.get(), CAP_BOUNDARIES | CAP_INTACT, 2, pool);
  ASSERT_TRUE(top);
  std::vector<const char*> seen;
  Driver* d = top.get();
  // Walks inward from the outermost driver until it meets the transport, which gives the names in
  // the same order as the table.
  for (; d != transport.get(); d = d->asWrappingDriver()->getWrappedDriver()) seen.push_back(layerName(d));
  ASSERT_EQ(seen.size(), c.layers.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_STREQ(seen[i], c.layers[i]);
  EXPECT_EQ(top->capabilities(), c.transport | CAP_BOUNDARIES | CAP_INTACT);
  // A driver that already has what is asked for comes back as it is, and so does the bare
  // transport when nothing is asked for.
  EXPECT_EQ(drivers::wrapForReliability(top.get(), CAP_BOUNDARIES | CAP_INTACT, 2, pool), top);
  EXPECT_EQ(drivers::wrapForReliability(transport.get(), 0, 2, pool), transport);
}

INSTANTIATE_TEST_SUITE_P(Table, Stacking,
                         testing::Values(StackingCase{"Tcp", 0x0E, {"boundary"}},
                                         StackingCase{"Udp", 0x01, {"content"}},
                                         StackingCase{"Neither", 0x00, {"boundary", "content"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A null driver yields null rather than a layer with nothing beneath it.
TEST(StackingNull, ANullDriverGivesNull) {
  EXPECT_FALSE(drivers::wrapForReliability(nullptr, CAP_BOUNDARIES, 1, mem::getSystemDefaultPool()));
}

}  // namespace
