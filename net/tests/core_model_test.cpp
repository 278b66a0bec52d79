// The pieces every driver is built from: table links, links sources and the
// fixed processor lists.
#include <gtest/gtest.h>

#include <vector>

#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "net/core/detail/generic_incoming_links_source.h"
#include "net/core/detail/generic_link.h"
#include "net/core/driver.h"
#include "net/tests/net_test_support.h"

namespace {

using namespace net::core;

// A driver with two table links and a links source that records presence changes.
class TableDriver : public Driver, public detail::GenericIncomingLinksSource {
 public:
  TableDriver() : Driver(CAP_BOUNDARIES, mem::getSystemDefaultPool()), GenericIncomingLinksSource(0) {}

  void poll() override {}
  void send(LinkList*, const Fragment*) override {}
  void pollIncomingLinks() override {}

  // Hands out the first entry that can be claimed, already open but with no reference taken, so
  // its count is still 0. Null once both entries are in use.
  detail::ContainedGenericLink* claimed() {
    for (detail::ContainedGenericLink& link : links)
      if (link.claim()) {
        link.setState(LINK_OPEN);
        return &link;
      }
    return nullptr;
  }

  // One entry for each presence change, in the order they came.
  std::vector<bool> presence;
  detail::ContainedGenericLink links[2] = {detail::ContainedGenericLink(this), detail::ContainedGenericLink(this)};

 protected:
  void onProcessorsPresenceChanged(bool present) override { presence.push_back(present); }
};

cstl::RefPtr<TableDriver> makeDriver() { return new (MEM_NEW_IN(mem::getSystemDefaultPool())) TableDriver; }

TEST(EmitLinkTest, WithoutProcessorGivesNullAndLeavesTheCount) {
  auto driver = makeDriver();
  detail::ContainedGenericLink* link = driver->claimed();
  // With nobody to offer it to, the link is neither referenced nor recycled: it stays open with a
  // count of 0, unlike a link that was offered and refused.
  EXPECT_FALSE(driver->emitLink(link));
  EXPECT_EQ(link->refCount(), 0);
  EXPECT_EQ(link->getState(), LINK_OPEN);
}

// A refusal by the first processor passes the link on to the second. When neither keeps a
// reference, the link falls back to a count of 0 and its table entry becomes free.
TEST(EmitLinkTest, RefusedByAllIsRecycled) {
  auto driver = makeDriver();
  nettest::Recorder first, second;
  driver->addLinksProcessor(&first);
  driver->addLinksProcessor(&second);
  detail::ContainedGenericLink* link = driver->claimed();
  EXPECT_FALSE(driver->emitLink(link));
  EXPECT_EQ(first.offered.size(), 1u);
  EXPECT_EQ(second.offered.size(), 1u);
  EXPECT_EQ(link->getState(), LINK_FREE);
  EXPECT_EQ(link->refCount(), 0);
}

TEST(EmitLinkTest, KeptByTheSecondIsReturned) {
  auto driver = makeDriver();
  nettest::Recorder first, second;
  second.keepLinks = true;
  driver->addLinksProcessor(&first);
  driver->addLinksProcessor(&second);
  detail::ContainedGenericLink* link = driver->claimed();
  LinkRef result = driver->emitLink(link);
  EXPECT_EQ(result.get(), link);
  // One reference is result, the other sits in second.kept. The entry is freed when both are
  // dropped below.
  EXPECT_EQ(link->refCount(), 2);
  EXPECT_EQ(link->getState(), LINK_OPEN);
  result.reset();
  second.kept.clear();
  EXPECT_EQ(link->getState(), LINK_FREE);
}

TEST(EmitLinkTest, PresenceIsToldOnFirstAndLastOnly) {
  auto driver = makeDriver();
  nettest::Recorder a, b;
  driver->addLinksProcessor(&a);
  driver->addLinksProcessor(&b);
  EXPECT_EQ(driver->presence, std::vector<bool>{true});
  driver->removeLinksProcessor(&a);
  // Still one entry, because b remains registered.
  EXPECT_EQ(driver->presence, std::vector<bool>{true});
  driver->removeLinksProcessor(&a);  // unknown now: ignored
  driver->removeLinksProcessor(&b);
  EXPECT_EQ(driver->presence, (std::vector<bool>{true, false}));
}

// The link and the links source have separate lists of 8. The link refuses two processors but logs
// one line, and the source refuses one and logs another, which makes two lines in all.
TEST(ProcessorListTest, NinthIsRefusedAndReportedOnce) {
  auto driver = makeDriver();
  LinkRef link = driver->claimed();
  nettest::Recorder processors[10];
  testing_output::LogCapture log("net");
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(link->addPacketsProcessor(&processors[i]));
  EXPECT_FALSE(link->addPacketsProcessor(&processors[8]));
  EXPECT_FALSE(link->addPacketsProcessor(&processors[9]));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(driver->addLinksProcessor(&processors[i]));
  EXPECT_FALSE(driver->addLinksProcessor(&processors[8]));
  // Fatal on a mismatch, since the checks below index both lines.
  ASSERT_EQ(log.lines.size(), 2u) << log.text();
  EXPECT_NE(log.lines[0].find("link holds 8 processors"), std::string::npos) << log.text();
  EXPECT_NE(log.lines[1].find("links source holds 8"), std::string::npos) << log.text();
}

TEST(TableLinkTest, CloseTellsOnceAndRecycleFreesTheEntry) {
  auto driver = makeDriver();
  nettest::Recorder recorder;
  detail::ContainedGenericLink* raw = driver->claimed();
  {
    // The only reference to the entry; the end of this block drops it and recycles the link.
    LinkRef link = raw;
    link->addPacketsProcessor(&recorder);
    link->close();
    // The link is already closed, so this second close tells the recorder nothing.
    link->close();
    ASSERT_EQ(recorder.stateChanges.size(), 1u);
    EXPECT_EQ(recorder.stateChanges[0].state, LINK_CLOSED);
  }
  EXPECT_EQ(raw->getState(), LINK_FREE);
  // Claims the same entry again, to show that the recorder added during its earlier use does not
  // carry over.
  ASSERT_TRUE(raw->claim());
  raw->setState(LINK_OPEN);
  raw->deliver("x", 1);
  EXPECT_TRUE(recorder.packets.empty());  // the recycled entry has no processors
}

// A delivery or a state change on another thread may meet a link whose last
// reference has just gone: taking it back from 0 would recycle it twice.
TEST(TableLinkTest, ALinkNoOneHoldsIsNeitherToldNorRecycledAgain) {
  auto driver = makeDriver();
  nettest::Recorder recorder;
  detail::ContainedGenericLink* raw = driver->claimed();
  // Registering a processor takes no reference, so the count stays 0.
  raw->addPacketsProcessor(&recorder);
  // ifHeld takes a reference only when someone else already has one, so here it gives null.
  EXPECT_FALSE(LinkRef::ifHeld(raw));
  raw->deliver("x", 1);
  // The state still changes to closed, but the recorder is not told.
  raw->close();
  EXPECT_TRUE(recorder.packets.empty());
  EXPECT_TRUE(recorder.stateChanges.empty());
  EXPECT_EQ(raw->refCount(), 0);
  EXPECT_EQ(raw->getState(), LINK_CLOSED);  // closed, not recycled to free
  {
    // A plain LinkRef does take the count from 0 to 1, which lets the ifHeld below succeed and
    // bring it to 2.
    LinkRef holder = raw;
    LinkRef second = LinkRef::ifHeld(raw);
    EXPECT_EQ(second.get(), raw);
    EXPECT_EQ(raw->refCount(), 2);
  }
  EXPECT_EQ(raw->getState(), LINK_FREE);
}

TEST(TableLinkTest, TheBaseAddressIsEmptyText) {
  auto driver = makeDriver();
  char buffer[4] = "abc";
  // A size of 0 leaves no room even for the terminator: the result is -1 and the buffer is
  // untouched.
  EXPECT_EQ(driver->links[0].describeAddress(buffer, 0), -1);
  EXPECT_STREQ(buffer, "abc");
  // One byte holds just the terminator, and the result is 0 for the empty text.
  EXPECT_EQ(driver->links[0].describeAddress(buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
