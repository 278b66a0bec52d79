// Channel tags on the wire, in both forms.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "core/mem/allocation.h"
#include "core/tests/pool_test_support.h"
#include "net/core/drivers/lightweight_signature.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/signature.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using namespace net::core::drivers;

// Checks the four-byte tag that signature links put in front of a packet, for the lightweight form
// and the table form. The expected tag is computed here with zlib's CRC-32 of the name, highest
// byte first, so the drivers are held to an independent result. Tests send on one end of a
// loopback pair and look at the other, either raw through a recorder or through a signature link
// that strips the tag. Delivery happens inside the send call, so results are checked right after
// it.
std::string zlibTag(const char* name) {
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name)));
  return {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16), static_cast<char>(crc >> 8),
          static_cast<char>(crc)};
}

struct SignatureFixture : testing::Test {
  void SetUp() override {
    Local::create(local, 2, 256, mem::getSystemDefaultPool());
    local->createPair(end1, end0);
    end0->addPacketsProcessor(&wire);
  }
  cstl::RefPtr<Local> local;
  LinkRef end1, end0;
  nettest::Recorder wire;
};

TEST_F(SignatureFixture, TagsAreTheNamesCrcMostSignificantByteFirst) {
  for (const char* name : {"gameData", "timeSync"}) {
    LinkRef channel = LightweightSignature::create(end1, name, mem::getSystemDefaultPool());
    channel->send("xy", 2);
    ASSERT_EQ(wire.packets.size(), 1u) << name;
    EXPECT_EQ(wire.text(0), zlibTag(name) + "xy") << name;
    // The next name again expects exactly one packet, at index 0.
    wire.packets.clear();
  }
  auto table = Signature::create(local.get(), 1, "gameData", mem::getSystemDefaultPool());
  LinkRef outer;
  table->asWrappingDriver()->wrapLink(outer, end1);
  outer->send("z", 1);
  ASSERT_EQ(wire.packets.size(), 1u);
  EXPECT_EQ(wire.text(0), zlibTag("gameData") + "z");
  EXPECT_EQ(std::memcmp(table->tag().bytes, zlibTag("gameData").data(), 4), 0);
}

TEST_F(SignatureFixture, TheTagValueFormPutsTheValueOnTheWire) {
  LinkRef channel = LightweightSignature::create(end1, 0x01020304u, mem::getSystemDefaultPool());
  // An empty payload still makes a packet, which then consists of the four tag bytes alone.
  channel->send("", 0);
  ASSERT_EQ(wire.packets.size(), 1u);
  EXPECT_EQ(wire.text(0), std::string("\x01\x02\x03\x04", 4));
}

TEST_F(SignatureFixture, TwoChannelsOnOneLinkHearOnlyTheirOwn) {
  // Both channels of a side share one inner link, so each packet reaches both receivers and the
  // tag alone decides which of them passes it on.
  LinkRef gameOut = LightweightSignature::create(end1, "gameData", mem::getSystemDefaultPool());
  LinkRef timeOut = LightweightSignature::create(end1, "timeSync", mem::getSystemDefaultPool());
  LinkRef gameIn = LightweightSignature::create(end0, "gameData", mem::getSystemDefaultPool());
  LinkRef timeIn = LightweightSignature::create(end0, "timeSync", mem::getSystemDefaultPool());
  nettest::Recorder game, time;
  gameIn->addPacketsProcessor(&game);
  timeIn->addPacketsProcessor(&time);
  // The two ranges travel as one packet under one tag, hence the single "carstate" below.
  gameOut->sendPair("car", 3, "state", 5);
  timeOut->send("tick", 4);
  ASSERT_EQ(game.packets.size(), 1u);
  ASSERT_EQ(time.packets.size(), 1u);
  EXPECT_EQ(game.text(0), "carstate");
  EXPECT_EQ(time.text(0), "tick");
  // The processor is handed the channel it was added to, not the inner end0.
  EXPECT_EQ(game.links[0], gameIn.get());
}

TEST_F(SignatureFixture, OnlyWhollyTaggedPacketsArrive) {
  LinkRef channel = LightweightSignature::create(end0, "gameData", mem::getSystemDefaultPool());
  auto table = Signature::create(local.get(), 1, "gameData", mem::getSystemDefaultPool());
  LinkRef outer;
  table->asWrappingDriver()->wrapLink(outer, end0);
  nettest::Recorder light, tabled;
  channel->addPacketsProcessor(&light);
  outer->addPacketsProcessor(&tabled);
  std::string tag = zlibTag("gameData");
  struct Case {
    std::string packet;
    bool arrives;
  };
  // The last case flips the lowest bit of the first tag byte, so a tag that is wrong by one bit
  // must be refused too.
  const Case cases[] = {
      {tag, true},                         // exactly the tag: an empty packet
      {tag + "data", true},
      {tag.substr(0, 3), false},           // shorter than a tag
      {"", false},
      {zlibTag("timeSync") + "data", false},
      {std::string(1, static_cast<char>(tag[0] ^ 1)) + tag.substr(1) + "data", false},
  };
  for (const Case& c : cases) {
    light.packets.clear();
    tabled.packets.clear();
    // Both receivers sit on end0, so one send tries the lightweight and the table form with the
    // same bytes.
    end1->send(c.packet.data(), static_cast<unsigned>(c.packet.size()));
    SCOPED_TRACE(c.packet.size());
    for (const nettest::Recorder* r : {&light, &tabled}) {
      ASSERT_EQ(r->packets.size(), c.arrives ? 1u : 0u);
      if (c.arrives) {
        // For the packet that is just the tag, substr(4) starts at the end and gives the empty
        // string.
        EXPECT_EQ(r->text(0), c.packet.substr(4));
      }
    }
  }
  // A packet with a foreign or short tag is dropped without closing the link or reporting a state
  // change.
  EXPECT_EQ(channel->getState(), LINK_OPEN);
  EXPECT_EQ(outer->getState(), LINK_OPEN);
  EXPECT_TRUE(light.stateChanges.empty());
}

TEST_F(SignatureFixture, NothingArrivesOnAClosedTableLink) {
  auto table = Signature::create(local.get(), 1, "gameData", mem::getSystemDefaultPool());
  LinkRef outer;
  table->asWrappingDriver()->wrapLink(outer, end0);
  nettest::Recorder r;
  outer->addPacketsProcessor(&r);
  // Closed by a layer of its own, while the inner link stays open.
  static_cast<SignatureLink*>(outer.get())->changeState(LINK_OPEN, LINK_BROKEN);
  // The tag is right, so the closed state is the one reason left for the packet not to arrive.
  std::string packet = zlibTag("gameData") + "late";
  end1->send(packet.data(), static_cast<unsigned>(packet.size()));
  EXPECT_TRUE(r.packets.empty());
}

TEST(SignatureSendTest, SendingTakesNothingFromThePools) {
  // Declared first and so destroyed last, after the driver, table and links that were created with
  // its pool.
  testsupport::RecordingHost host;
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 256, host.ref);
  LinkRef end1, end0;
  local->createPair(end1, end0);
  auto table = Signature::create(local.get(), 1, "timeSync", host.ref);
  LinkRef outer;
  table->asWrappingDriver()->wrapLink(outer, end0);
  LinkRef channel = LightweightSignature::create(end1, "timeSync", host.ref);
  nettest::Recorder r;
  outer->addPacketsProcessor(&r);
  // Taken once the links and the processor are in place, so that set-up allocations don't count.
  std::size_t before = host.pool.allocations.size();
  for (int i = 0; i < 100; ++i) channel->sendTriple("a", 1, "bc", 2, "d", 1);
  EXPECT_EQ(host.pool.allocations.size(), before);
  // Shows that the sends went through; dropped packets would leave the pool untouched as well.
  EXPECT_EQ(r.packets.size(), 100u);
}

}  // namespace
