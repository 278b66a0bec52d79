// Reliable delivery on the wire: what a master packet carries, and every
// malformed packet closing the link.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/slave_reliable_delivery.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Local;
using net::core::drivers::SlaveReliableDelivery;

using Bytes = std::vector<std::uint8_t>;

// "00 0A" and plain text pieces: hex bytes are two hex digits, the rest is taken as text.
Bytes hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Records, in one log for both links, what the pair delivers.
class Delivered : public IncomingPacketsProcessor {
 public:
  explicit Delivered(char kind, std::vector<std::string>& log) : kind(kind), log(log) {}
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    const auto* p = static_cast<const char*>(data);
    log.push_back(std::string(1, kind) + std::string(p, size));
  }
  char kind;
  std::vector<std::string>& log;
};

// A pair over one end of a loopback link; the test speaks for the peer on the other end.
struct PairFixture : testing::Test {
  void build(std::uint32_t bufferSize, std::uint32_t firstOffset = 0) {
    Local::create(local, 1, 8192, mem::getSystemDefaultPool());
    local->createPair(near, far);
    far->addPacketsProcessor(&wire);
    SlaveReliableDelivery::create(master, slave, near, bufferSize, mem::getSystemDefaultPool(), firstOffset);
    ASSERT_TRUE(master);
    ASSERT_TRUE(slave);
    master->addPacketsProcessor(&masterIn);
    slave->addPacketsProcessor(&slaveIn);
  }
  void SetUp() override { build(1200); }

  void queue(const Bytes& message) { slave->send(message.data(), static_cast<unsigned>(message.size())); }
  // What one master send with `payload` puts on the wire.
  Bytes sendMaster(const std::string& payload) {
    wire.packets.clear();
    master->send(payload.data(), static_cast<unsigned>(payload.size()));
    return wire.packets.size() == 1 ? wire.packets[0] : Bytes{};
  }
  void peer(const Bytes& packet) { far->send(packet.data(), static_cast<unsigned>(packet.size())); }

  cstl::RefPtr<Local> local;
  LinkRef near, far;
  nettest::Recorder wire;
  std::vector<std::string> log;
  Delivered masterIn{'m', log}, slaveIn{'s', log};
  LinkRef master, slave;
};

TEST_F(PairFixture, MasterPacketsOnTheWire) {
  // An empty ring costs ack and a zero byte.
  EXPECT_EQ(sendMaster(""), hex("00000000 00"));
  EXPECT_EQ(sendMaster("P"), hex("00000000 00") + text("P"));

  // A queued message rides along until acknowledged: n = 4 + 1 + 10.
  wire.packets.clear();
  queue(text("0123456789"));
  EXPECT_TRUE(wire.packets.empty());
  const Bytes carried = hex("00000000 0F 00000000 0A") + text("0123456789");
  EXPECT_EQ(sendMaster(""), carried);
  EXPECT_EQ(sendMaster("xy"), carried + text("xy"));
  peer(hex("0000000A 00"));  // one byte short of the message
  EXPECT_EQ(sendMaster(""), hex("00000000 05 0000000A") + text("9"));
  peer(hex("0000000B 00"));
  EXPECT_EQ(sendMaster(""), hex("00000000 00"));
  EXPECT_EQ(static_cast<SlaveReliableDelivery::SlaveLink*>(slave.get())->getState(), LINK_OPEN);

  // The next stream bytes start at 11; what the peer sent is acknowledged.
  peer(hex("0000000B 07 00000000 02") + text("hi") + text("!"));
  queue(text("abc"));
  EXPECT_EQ(sendMaster(""), hex("00000003 08 0000000B 03") + text("abc"));
  EXPECT_EQ(log, (std::vector<std::string>{"m", "m", "shi", "m!"}));
}

TEST_F(PairFixture, LongMessagesGetLongerLengths) {
  queue(Bytes(300, 'z'));
  Bytes packet = sendMaster("");
  ASSERT_EQ(packet.size(), 4u + 2 + 4 + 2 + 300);
  // n = 306 is itself two bytes.
  EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 12), hex("00000000 B2 02 00000000 AC 02"));
}

TEST_F(PairFixture, TheRingHoldsWhatFitsWithItsLength) {
  queue(Bytes(1198, 'a'));
  EXPECT_EQ(master->getState(), LINK_OPEN);
  Bytes packet = sendMaster("");
  EXPECT_EQ(packet.size(), 4u + 2 + 4 + 1200);
  queue(Bytes(0, 'a'));  // not even an empty message fits now
  EXPECT_EQ(master->getState(), LINK_CLOSED);

  build(1200);
  testing_output::LogCapture capture("net");
  queue(Bytes(1199, 'a'));
  EXPECT_EQ(slave->getState(), LINK_CLOSED);
  EXPECT_EQ(master->getState(), LINK_CLOSED);
  EXPECT_TRUE(sendMaster("late").empty());
}

TEST_F(PairFixture, TheStreamWrapsAroundTheRing) {
  build(16);
  queue(text("0123456789"));  // 11 bytes with the length
  peer(hex("0000000B 00"));
  queue(text("abcdefghi"));   // 10 bytes: 5 at the end of the ring, 5 at its start
  EXPECT_EQ(sendMaster("p"), hex("00000000 0E 0000000B 09") + text("abcdefghi") + text("p"));
  peer(hex("00000015 00"));
  queue(text("ABCDEFGHIJKLMN"));  // 15 bytes, wrapping again
  EXPECT_EQ(sendMaster(""), hex("00000000 13 00000015 0E") + text("ABCDEFGHIJKLMN"));
  EXPECT_EQ(master->getState(), LINK_OPEN);
}

TEST_F(PairFixture, EachMessageArrivesOnceAndBeforeThePayload) {
  const Bytes ab = hex("00000000 08 00000000 01") + text("A") + hex("01") + text("B");
  peer(ab + text("1"));
  peer(ab + text("2"));  // the same stream again
  // Starting before what was received: only what follows is new.
  peer(hex("00000000 0A 00000002 01") + text("B") + hex("03") + text("CDE") + text("3"));
  peer(hex("00000000 00"));  // exactly the header: an empty payload
  EXPECT_EQ(log, (std::vector<std::string>{"sA", "sB", "m1", "m2", "sCDE", "m3", "m"}));
  EXPECT_EQ(sendMaster("")[3], 8);  // acknowledges all 8 stream bytes
}

TEST_F(PairFixture, EitherLinkClosesBoth) {
  master->close();
  EXPECT_EQ(slave->getState(), LINK_CLOSED);
  EXPECT_EQ(far->getState(), LINK_BROKEN);
  queue(text("dropped"));
  EXPECT_TRUE(sendMaster("dropped").empty());
}

TEST(SlaveReliableMalformedTest, EveryViolationClosesTheLink) {
  struct Case {
    const char* what;
    Bytes packet;
    std::vector<std::string> delivered;  // before the link closed
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"four bytes", hex("00000000"), {}},
      {"length runs off the end", hex("00000000 80"), {}},
      {"length past 32 bits", hex("00000000 FF FF FF FF FF 01"), {}},
      {"n of 1", hex("00000000 01 00"), {}},
      {"n of 4", hex("00000000 04 00000000"), {}},
      {"stream longer than the packet", hex("00000000 0F 00000000 0A") + text("012345678"), {}},
      {"ack of bytes never sent", hex("00000001 00"), {}},
      {"a gap", hex("00000000 06 00000001 01") + text("A"), {}},
      {"framing torn after a message", hex("00000000 08 00000000 01") + text("A") + hex("05") + text("B"), {"sA"}},
      {"framing torn in a length", hex("00000000 06 00000000 00 80"), {"s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_output::LogCapture capture("net");
    cstl::RefPtr<Local> local;
    Local::create(local, 1, 1024, mem::getSystemDefaultPool());
    LinkRef near, far, master, slave;
    local->createPair(near, far);
    SlaveReliableDelivery::create(master, slave, near, 1200, mem::getSystemDefaultPool());
    std::vector<std::string> log;
    Delivered masterIn('m', log), slaveIn('s', log);
    master->addPacketsProcessor(&masterIn);
    slave->addPacketsProcessor(&slaveIn);
    nettest::Recorder states;
    master->addPacketsProcessor(&states);
    far->send(c.packet.data(), static_cast<unsigned>(c.packet.size()));
    EXPECT_EQ(master->getState(), LINK_CLOSED);
    EXPECT_EQ(far->getState(), LINK_BROKEN);
    EXPECT_EQ(log, c.delivered);
    EXPECT_EQ(states.stateChanges.size(), 1u);
    EXPECT_NE(capture.text().find("reliable delivery"), std::string::npos) << capture.text();
  }
}

// Both ends start their streams just short of 2^32, so the offsets wrap mid-way.
TEST(SlaveReliableWrapTest, OffsetsWrapPastTwoToTheThirtyTwo) {
  constexpr std::uint32_t kFirst = 0xFFFFFFF0u;
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 4096, mem::getSystemDefaultPool());
  LinkRef endA, endB, masterA, slaveA, masterB, slaveB;
  local->createPair(endA, endB);
  SlaveReliableDelivery::create(masterA, slaveA, endA, 64, mem::getSystemDefaultPool(), kFirst);
  SlaveReliableDelivery::create(masterB, slaveB, endB, 64, mem::getSystemDefaultPool(), kFirst);
  std::vector<std::string> logA, logB;
  Delivered inA('s', logA), inB('s', logB);
  slaveA->addPacketsProcessor(&inA);
  slaveB->addPacketsProcessor(&inB);

  std::vector<std::string> sent;
  for (int i = 0; i < 20; ++i) {
    std::string message = "message " + std::to_string(i);
    sent.push_back("s" + message);
    slaveA->send(message.data(), static_cast<unsigned>(message.size()));
    slaveB->send(message.data(), static_cast<unsigned>(message.size()));
    masterA->send("", 0);
    masterB->send("", 0);
  }
  masterA->send("", 0);
  masterB->send("", 0);
  EXPECT_EQ(logA, sent);
  EXPECT_EQ(logB, sent);
  EXPECT_EQ(masterA->getState(), LINK_OPEN);
  EXPECT_EQ(masterB->getState(), LINK_OPEN);

  // Past the wrap an acknowledgement "below" the start is one of bytes never sent.
  testing_output::LogCapture capture("net");
  const Bytes beyond = hex("00001000 00");
  endB->send(beyond.data(), static_cast<unsigned>(beyond.size()));
  EXPECT_EQ(masterA->getState(), LINK_CLOSED);
}

}  // namespace
