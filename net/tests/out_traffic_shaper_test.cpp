// The traffic shaper with a clock of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/out_traffic_shaper.h"
#include "net/core/time_source.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Local;
using net::core::drivers::OutTrafficShaper;

// A power of two, 2^18, so 1024 bytes take 1/256 s, or 3906.25 us, which the tests expect to be
// cut to 3906.
constexpr std::uint32_t kRate = 262144;
constexpr std::uint64_t kStart = 5000000;

std::uint64_t gNow = 0;
// The clock is a plain function without state of its own, so the current time has to live in a
// global that the tests set.
std::uint64_t testNow() { return gNow; }

struct ShaperFixture : testing::Test {
  void SetUp() override {
    // The test clock goes in before the drivers are built, and TearDown takes it out so that it
    // does not outlast the test.
    setTimeSource(&testNow);
    gNow = kStart;
    Local::create(local, 4, 4096, mem::getSystemDefaultPool());
    shaper = OutTrafficShaper::create(local.get(), 6, kRate, mem::getSystemDefaultPool());
  }
  void TearDown() override { setTimeSource(nullptr); }

  // A shaped link whose far end records what arrives.
  struct Shaped {
    // Declared before the links so that it is destroyed after them: far holds a pointer to this
    // recorder.
    nettest::Recorder arrived;
    LinkRef link, far;
  };
  void open(Shaped& s) {
    LinkRef near;
    local->createPair(near, s.far);
    shaper->asWrappingDriver()->wrapLink(s.link, near);
    s.far->addPacketsProcessor(&s.arrived);
  }

  // Whether one packet of `size` bytes sent at `at` (from kStart) got through.
  bool sendAt(Shaped& s, std::uint64_t at, unsigned size) {
    // Loopback delivery happens inside send, so comparing the packet count before and after tells
    // whether the packet was let through.
    gNow = kStart + at;
    std::size_t before = s.arrived.packets.size();
    // The extra byte gives data() real storage to point at even when size is 0.
    std::vector<std::uint8_t> bytes(size + 1, 0x5A);
    s.link->send(bytes.data(), size);
    return s.arrived.packets.size() == before + 1;
  }

  cstl::RefPtr<Local> local;
  cstl::RefPtr<OutTrafficShaper> shaper;
};

TEST_F(ShaperFixture, OneLinkSpendsTheWholeRate) {
  struct Step {
    std::uint64_t at;
    unsigned size;
    bool sent;
  };
  // 1024 bytes at 262144 B/s take 3906 us.
  const std::vector<std::vector<Step>> runs = {
      {{0, 1024, true}, {1000, 1024, false}, {4000, 1024, true}},
      {{0, 1024, true}, {3905, 1024, false}, {3906, 1024, true}, {7811, 100, false}, {7812, 100, true}},
      // A dropped packet costs nothing: the next is judged against the same time.
      {{0, 1024, true}, {1, 1, false}, {2, 60000, false}, {3906, 1024, true}},
      // Empty packets delay nothing.
      {{0, 0, true}, {0, 0, true}, {0, 1024, true}, {3906, 0, true}, {3906, 0, true}},
  };
  // Each run gets a fresh link, because the clock jumps back to the start and a debt left from the
  // run before would spoil it. In the second run the packet sent at 3906 moves the next due time
  // to 3906 + 3906 = 7812, so 7811 is still too early.
  for (std::size_t r = 0; r < runs.size(); ++r) {
    Shaped s;
    open(s);
    for (const Step& step : runs[r])
      EXPECT_EQ(sendAt(s, step.at, step.size), step.sent) << "run " << r << " at " << step.at;
    EXPECT_EQ(s.link->getState(), LINK_OPEN);
  }
}

TEST_F(ShaperFixture, OpenLinksShareTheRateAndAClosedOneGivesItsShareBack) {
  Shaped a, b;
  open(a);
  open(b);
  EXPECT_EQ(shaper->activeLinks(), 2u);
  EXPECT_TRUE(sendAt(a, 0, 1024));
  EXPECT_TRUE(sendAt(b, 0, 1024));
  // Two open links get 131072 B/s each, so 1024 bytes now take 7812 us instead of 3906.
  EXPECT_FALSE(sendAt(a, 7811, 1024));
  EXPECT_FALSE(sendAt(b, 7811, 1024));
  EXPECT_TRUE(sendAt(a, 7812, 1024));
  EXPECT_TRUE(sendAt(b, 7812, 1024));

  b.far->close();
  EXPECT_EQ(b.link->getState(), LINK_BROKEN);
  EXPECT_EQ(shaper->activeLinks(), 1u);
  // The packet sent at 7812 was charged at the half rate, so a is next due at 15624. The packet
  // sent then is charged at the whole rate and costs 3906 us.
  EXPECT_TRUE(sendAt(a, 2 * 7812, 1024));
  EXPECT_FALSE(sendAt(a, 2 * 7812 + 3905, 1024));
  EXPECT_TRUE(sendAt(a, 2 * 7812 + 3906, 1024));
}

TEST_F(ShaperFixture, EachTargetOfOneSendIsJudgedOnItsOwn) {
  Shaped a, b;
  open(a);
  open(b);
  EXPECT_TRUE(sendAt(a, 0, 1024));
  // One packet to both: a is not due yet, b is.
  gNow = kStart + 10;
  // The list is built from its tail: first names a and points on to second, which names b. Both
  // links are targets of the single send on the driver below.
  LinkList second{nullptr, b.link.get()};
  LinkList first{&second, a.link.get()};
  Fragment packet{nullptr, nullptr, "both", 4};
  shaper->send(&first, &packet);
  EXPECT_EQ(a.arrived.packets.size(), 1u);
  ASSERT_EQ(b.arrived.packets.size(), 1u);
  EXPECT_EQ(b.arrived.text(0), "both");
}

TEST_F(ShaperFixture, TheFirstPacketAfterAWrapAlwaysGoes) {
  gNow = 0;
  Shaped a;
  open(a);
  // 60000 bytes take about 228881 us at this rate, so a debt carried over to the next link would
  // block a packet sent 1 us later.
  EXPECT_TRUE(sendAt(a, 0, 60000));
  // The same table entry wrapped anew starts with no debt.
  LinkRef inner;
  shaper->asWrappingDriver()->unwrapLink(inner, a.link);
  Link* entry = a.link.get();
  a.link.reset();
  a.far.reset();
  inner.reset();
  Shaped b;
  open(b);
  // Without this check the test could pass on a different entry that never had a debt.
  EXPECT_EQ(b.link.get(), entry);
  EXPECT_TRUE(sendAt(b, 1, 60000));
}

TEST_F(ShaperFixture, OpenLinksAreCountedOnceWhateverEndsThem) {
  Shaped a, b, c;
  open(a);
  open(b);
  open(c);
  EXPECT_EQ(shaper->activeLinks(), 3u);
  a.link->close();  // closed from this side
  EXPECT_EQ(shaper->activeLinks(), 2u);
  // Closing an already closed link, from either side, must not lower the count again; the same
  // goes for the later release of links that are closed or broken.
  a.link->close();
  a.far->close();
  EXPECT_EQ(shaper->activeLinks(), 2u);
  b.link.reset();  // released while open
  EXPECT_EQ(shaper->activeLinks(), 1u);
  c.far->close();  // broken by the far end
  EXPECT_EQ(shaper->activeLinks(), 0u);
  c.link.reset();
  a.link.reset();
  EXPECT_EQ(shaper->activeLinks(), 0u);
  // With nobody open the rate is whole, never a division by zero.
  EXPECT_EQ(shaper->perLinkRate(), kRate);
}

TEST_F(ShaperFixture, ARateTooSmallToShareStillSendsAByteASecond) {
  auto tiny = OutTrafficShaper::create(local.get(), 6, 1, mem::getSystemDefaultPool());
  Shaped a, b;
  for (Shaped* s : {&a, &b}) {
    LinkRef near;
    local->createPair(near, s->far);
    tiny->asWrappingDriver()->wrapLink(s->link, near);
    s->far->addPacketsProcessor(&s->arrived);
  }
  // An integer share of 1 / 2 would be 0, so the rate per link is held at 1 or more. At 1 B/s the
  // 2 bytes below take 2000000 us.
  EXPECT_EQ(tiny->perLinkRate(), 1u);
  EXPECT_TRUE(sendAt(a, 0, 2));
  EXPECT_FALSE(sendAt(a, 1999999, 1));
  EXPECT_TRUE(sendAt(a, 2000000, 1));
}

TEST_F(ShaperFixture, IncomingTrafficIsNotLimited) {
  Shaped a;
  open(a);
  nettest::Recorder in;
  a.link->addPacketsProcessor(&in);
  for (int i = 0; i < 50; ++i) a.far->send("0123456789", 10);
  EXPECT_EQ(in.packets.size(), 50u);
  // The listener is handed the shaped link it registered on, not the loopback link underneath.
  EXPECT_EQ(in.links[0], a.link.get());
}

// A driver that declares what it is told to.
class DeclaringDriver : public Driver {
 public:
  explicit DeclaringDriver(std::uint32_t caps) : Driver(caps, mem::getSystemDefaultPool()) {}
  void poll() override {}
  void send(LinkList*, const Fragment*) override {}
};

TEST(ShaperCapabilitiesTest, EverythingButLossless) {
  struct Case {
    std::uint32_t inner, shaped;
  };
  // The expected values differ from the inner ones in bit 0x08 alone: 0x1F becomes 0x17, so the
  // bit 0x10 passes through, and 0x03 stays as it is.
  for (const Case& c : {Case{0x0F, 0x07}, Case{0x1F, 0x17}, Case{0x08, 0x00}, Case{0x03, 0x03}}) {
    cstl::RefPtr<DeclaringDriver> inner = new (MEM_NEW_IN(mem::getSystemDefaultPool())) DeclaringDriver(c.inner);
    auto shaper = OutTrafficShaper::create(inner.get(), 1, kRate, mem::getSystemDefaultPool());
    EXPECT_EQ(shaper->capabilities(), c.shaped) << c.inner;
  }
}

}  // namespace
