// The lossy test layer over the loopback driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/tests/lossy_driver.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;
using net::core::drivers::Local;
using nettest::LossyDriver;
using nettest::LossySettings;

// What arrives at the far end of a lossy link for a numbered run of sends, with a poll at the end.
struct LossyRun {
  std::vector<std::string> arrived;
  std::uint64_t passed, dropped, duplicated, held, released;
};

// Wraps one end of a loopback pair, so sends through outer meet the loss while the bare end0
// records what survives. The counters are copied out by value because the driver they belong to
// goes out of scope with this function.
LossyRun runWith(const LossySettings& settings, int sends) {
  cstl::RefPtr<Local> local;
  Local::create(local, 2, 256, mem::getSystemDefaultPool());
  auto lossy = LossyDriver::create(local.get(), 2, settings, mem::getSystemDefaultPool());
  LinkRef end1, end0, outer;
  local->createPair(end1, end0);
  lossy->asWrappingDriver()->wrapLink(outer, end1);
  nettest::Recorder far;
  end0->addPacketsProcessor(&far);
  for (int i = 0; i < sends; ++i) {
    std::string n = std::to_string(i);
    // The two ranges reach the far end as one packet such as #17, which is why the tests read the
    // number from the second character on.
    outer->sendPair("#", 1, n.data(), static_cast<unsigned>(n.size()));
  }
  // Releases what is still held after the last send. It has to come before the counters are read,
  // or held and released could differ.
  lossy->poll();
  LossyRun run;
  for (std::size_t i = 0; i < far.packets.size(); ++i) run.arrived.push_back(far.text(i));
  nettest::LossyCounters& c = lossy->counters();
  run.passed = c.passed;
  run.dropped = c.dropped;
  run.duplicated = c.duplicated;
  run.held = c.held;
  run.released = c.released;
  return run;
}

TEST(LossyDriverTest, ASeedReproducesItsPattern) {
  LossySettings settings;
  settings.seed = 7;
  settings.dropPercent = 20;
  settings.duplicatePercent = 15;
  settings.holdPercent = 25;
  LossyRun first = runWith(settings, 200);
  LossyRun again = runWith(settings, 200);
  EXPECT_EQ(first.arrived, again.arrived);
  settings.seed = 8;
  LossyRun other = runWith(settings, 200);
  EXPECT_NE(first.arrived, other.arrived);

  // Every kind happened, and the counters account for every send and arrival.
  EXPECT_GT(first.dropped, 0u);
  EXPECT_GT(first.duplicated, 0u);
  EXPECT_GT(first.held, 0u);
  // A send has one of four fates. With 100 passed, 40 dropped, 20 duplicated and 40 held, say, the
  // far end gets 100 + 2 * 20 + 40 = 180 packets, since a duplicated send counts once here but
  // arrives twice.
  EXPECT_EQ(first.passed + first.dropped + first.duplicated + first.held, 200u);
  EXPECT_EQ(first.held, first.released);
  EXPECT_EQ(first.arrived.size(), first.passed + 2 * first.duplicated + first.released);
  bool reordered = false;
  // The strict comparison skips the equal neighbours that a duplicate makes; one smaller number
  // after a larger one proves a reordering.
  for (std::size_t i = 1; i < first.arrived.size(); ++i)
    if (std::stoi(first.arrived[i].substr(1)) < std::stoi(first.arrived[i - 1].substr(1))) reordered = true;
  EXPECT_TRUE(reordered);
}

TEST(LossyDriverTest, HeldPacketsGoOutWithinThreeSendsOrOnPoll) {
  LossySettings settings;
  settings.seed = 3;
  settings.holdPercent = 50;
  LossyRun run = runWith(settings, 100);
  ASSERT_EQ(run.arrived.size(), 100u);  // nothing lost, only moved
  for (std::size_t i = 0; i < run.arrived.size(); ++i) {
    // The number is also the place the packet would have without holding, so i - sent is how many
    // places late it came. It is negative for a packet that overtook a held one, and that passes.
    int sent = std::stoi(run.arrived[i].substr(1));
    // A packet is late by its own wait and, at most, by the packets released with it.
    EXPECT_LE(static_cast<int>(i) - sent, 3 + static_cast<int>(nettest::LossyLink::kHeldPerLink)) << i;
  }
}

TEST(LossyDriverTest, WithoutLossItIsTransparent) {
  LossyRun run = runWith(LossySettings{}, 10);
  ASSERT_EQ(run.arrived.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(run.arrived[i], "#" + std::to_string(i));
  EXPECT_EQ(run.passed, 10u);
}

TEST(LossyDriverTest, CapabilitiesLoseWhatTheSettingsBreak) {
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 64, mem::getSystemDefaultPool());
  LossySettings settings;
  settings.dropPercent = 1;
  EXPECT_EQ(LossyDriver::create(local.get(), 1, settings, mem::getSystemDefaultPool())->capabilities(),
            CAP_BOUNDARIES | CAP_INTACT | CAP_ORDERED);
  settings.holdPercent = 1;
  EXPECT_EQ(LossyDriver::create(local.get(), 1, settings, mem::getSystemDefaultPool())->capabilities(),
            CAP_BOUNDARIES | CAP_INTACT);
}

TEST(LossyDriverTest, HeldPacketsOfAReleasedLinkAreDiscarded) {
  cstl::RefPtr<Local> local;
  Local::create(local, 1, 64, mem::getSystemDefaultPool());
  LossySettings settings;
  // At 100 percent the one packet is certain to be held.
  settings.holdPercent = 100;
  auto lossy = LossyDriver::create(local.get(), 1, settings, mem::getSystemDefaultPool());
  LinkRef end1, end0, outer;
  local->createPair(end1, end0);
  nettest::Recorder far;
  end0->addPacketsProcessor(&far);
  lossy->asWrappingDriver()->wrapLink(outer, end1);
  outer->send("a", 1);
  // Must come before the poll, which would otherwise release the packet to the far end.
  outer.reset();
  lossy->poll();
  EXPECT_TRUE(far.packets.empty());
  EXPECT_EQ(lossy->counters().discarded, 1u);
}

}  // namespace
