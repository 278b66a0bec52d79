/*
 * Checks which events a time step raises, how event lists are stored and owned, and how listeners
 * hear of the hits. The raising tests give an event list to an owner, let the owner raise into a
 * bounded hit list, and look at the names and offsets found there. Hits point at events inside the
 * list, so the list must outlive their use. The registry tests push events by hand and dispatch
 * several times, since what a listener hears depends on what was active before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/event/event.h"
#include "anim/event/fired_events.h"
#include "anim/event/listener_registry.h"
#include "network_fixture.h"

namespace {

using anim::EventOwner;
using nettest::Hit;

constexpr std::uint32_t kBack = EventOwner::kBackwards;
constexpr std::uint32_t kLoop = EventOwner::kLoop;

struct Case {
  const char* what;
  std::vector<nettest::Mark> marks;
  // The range's start and end are in the events' own time, while time is measured from start and
  // is where the step ends. With start 1, time 0.6 and step 0.2 the step covers 1.4 to 1.6 and
  // meets a point at 1.5 after 0.1.
  float start, end, time, step;
  std::uint32_t flags;
  std::vector<Hit> expected;
};

TEST(RaiseEventsTest, EachStepRaisesTheSegmentsItCrosses) {
  // An offset is the time from the step's beginning to the hit. In the loop cut at its end, the
  // step runs from 1.9 to 2.3 over a range of 2: the point at 1.95 is met after 0.05, and the one
  // at 0.1 of the next round, which is 2.1, after 0.2. In the last row floats near 1e9 lie 64
  // apart, so 1e9 - 1 rounds back to 1e9 and no hit is expected.
  const Case cases[] = {
      {"a point crossed forwards", {{"p", 1.0f, 1.0f}}, 0, 2, 1.1f, 0.2f, 0, {{"p", 0.1f}}},
      {"a point at the end of a range, reached", {{"p", 2.0f, 2.0f}}, 0, 2, 2.0f, 0.5f, 0, {{"p", 0.5f}}},
      {"a point at the end, again from the end", {{"p", 2.0f, 2.0f}}, 0, 2, 2.3f, 0.3f, 0, {{"p", 0}}},
      {"a point before the end, not again", {{"p", 1.9f, 1.9f}}, 0, 2, 2.3f, 0.3f, 0, {}},
      {"a loop cut at its end", {{"a", 0.1f, 0.1f}, {"b", 1.95f, 1.95f}}, 0, 2, 2.3f, 0.4f, kLoop,
       {{"a", 0.2f}, {"b", 0.05f}}},
      {"backwards over a point", {{"p", 1.0f, 1.0f}}, 0, 2, 0.9f, 0.2f, kBack, {{"p", 0.1f}}},
      {"a step of 0", {{"all", 0, 2}}, 0, 2, 1.0f, 0, 0, {}},
      {"a span already begun", {{"s", 0.5f, 1.5f}}, 0, 2, 1.0f, 0.2f, 0, {{"s", 0}}},
      {"a span outside the range", {{"s", 3, 4}}, 0, 2, 1.0f, 0.5f, 0, {}},
      {"a range starting later", {{"p", 1.5f, 1.5f}}, 1, 3, 0.6f, 0.2f, 0, {{"p", 0.1f}}},
      {"a looping range of no length", {{"p", 0, 0}}, 1, 1, 0.5f, 0.5f, kLoop, {}},
      // The second window of a loop, covered to its end, reaches the end too.
      {"a whole second loop", {{"p", 0.5f, 0.5f}}, 0, 2, 4.0f, 2.0f, kLoop, {{"p", 0.5f}}},
      {"two loops in one step", {{"p", 0.5f, 0.5f}}, 0, 1, 2.0f, 2.0f, kLoop, {{"p", 0.5f}, {"p", 1.5f}}},
      // Steps of absurd length end: the list of hits fills and nothing hangs.
      {"a step of 1e30 loops", {{"p", 0.5f, 0.5f}}, 0, 1, 1e30f, 1e30f, kLoop,
       {{"p", 0.5f}, {"p", 1.5f}, {"p", 2.5f}, {"p", 3.5f}, {"p", 4.5f}, {"p", 5.5f}, {"p", 6.5f}, {"p", 7.5f}}},
      {"a step far from 0", {{"p", 0.25f, 0.25f}}, 0, 0.5f, 1e9f, 1.0f, kLoop, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    anim::EventList* list = new anim::EventList(static_cast<std::uint32_t>(c.marks.size()));
    for (std::uint32_t i = 0; i < c.marks.size(); ++i) {
      // The segment is a local of this round, so setEvent must copy it.
      anim::TimeSeg seg{c.marks[i].start, c.marks[i].end};
      list->setEvent(i, c.marks[i].name, &seg, 1);
    }
    EventOwner owner(list);
    // Eight places are what the row of 1e30 loops relies on: it expects the hits from 0.5 to 7.5
    // and no more.
    anim::FiredEvents fired(8);
    owner.raiseEvents(fired, c.start, c.end, c.time, c.step, c.flags);
    std::vector<Hit> got = nettest::hits(fired);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.expected[i].name);
      EXPECT_NEAR(got[i].offset, c.expected[i].offset, 1e-5f);
    }
  }
}

// A list made in one block holds copies of what it was given, raises as a
// list filled event by event does, and takes a later setEvent like one.
TEST(EventListTest, AListMadeInOneBlockHoldsCopiesAndRaisesLikeOneFilledByEvents) {
  struct Shape {
    const char* what;
    std::vector<std::vector<anim::TimeSeg>> segments;
  };
  const Shape shapes[] = {
      {"no events", {}},
      {"one point", {{{1.0f, 1.0f}}}},
      {"an event without segments", {{}}},
      {"two events, the first of two spans", {{{0.2f, 0.4f}, {1.2f, 1.6f}}, {{0.9f, 0.9f}}}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < shape.segments.size(); ++i) names.push_back("event" + std::string(i * 9, 'x'));
    // Entries point into the texts of names, so names is filled completely first; growing it later
    // could move the texts.
    std::vector<anim::EventList::Entry> entries;
    for (std::size_t i = 0; i < names.size(); ++i)
      entries.push_back({names[i].c_str(), shape.segments[i].data(), static_cast<std::uint32_t>(shape.segments[i].size())});
    std::unique_ptr<anim::EventList> packed(
        anim::EventList::create(entries.data(), static_cast<std::uint32_t>(entries.size())));
    auto* filled = new anim::EventList(static_cast<std::uint32_t>(entries.size()));
    for (std::uint32_t i = 0; i < entries.size(); ++i)
      filled->setEvent(i, entries[i].name, entries[i].segments, entries[i].segmentCount);
    // The texts given are not kept.
    for (std::string& n : names) n.assign(n.size(), '?');
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(packed->count(), filled->count());
    for (std::uint32_t i = 0; i < packed->count(); ++i) {
      const anim::Event& p = *packed->event(i);
      const anim::Event& f = *filled->event(i);
      EXPECT_STREQ(p.name, f.name);
      ASSERT_EQ(p.segmentCount, f.segmentCount);
      for (std::uint32_t k = 0; k < p.segmentCount; ++k) {
        EXPECT_EQ(p.segments[k].start, f.segments[k].start);
        EXPECT_EQ(p.segments[k].end, f.segments[k].end);
      }
      EXPECT_EQ(p.userData, nullptr);
    }
    EventOwner a(filled);
    anim::FiredEvents fa(8), fb(8);
    a.raiseEvents(fa, 0, 2, 1.5f, 1.5f, 0);
    // The list passes from the unique_ptr to owner b, so only one of them frees it. The plain
    // pointer stays usable until b leaves its scope.
    anim::EventList* raw = packed.release();
    {
      EventOwner b(raw);
      b.raiseEvents(fb, 0, 2, 1.5f, 1.5f, 0);
      // The hits are turned into names and offsets here, before setEvent below replaces an event
      // that they may point to.
      std::vector<Hit> ha = nettest::hits(fa), hb = nettest::hits(fb);
      ASSERT_EQ(ha.size(), hb.size());
      for (std::size_t i = 0; i < ha.size(); ++i) {
        EXPECT_EQ(ha[i].name, hb[i].name);
        EXPECT_EQ(ha[i].offset, hb[i].offset);
      }
      // A later event of its own blocks replaces the one in the list's block;
      // the owner frees both kinds.
      if (raw->count()) {
        const anim::TimeSeg later{0.5f, 0.5f};
        ASSERT_TRUE(raw->setEvent(0, "later", &later, 1));
        EXPECT_STREQ(raw->event(0)->name, "later");
        EXPECT_EQ(raw->event(0)->segments[0].start, 0.5f);
      }
    }
  }
}

// An owner made with its list in its own block raises that list, and lets
// it go in place when it is replaced, shared over or destroyed.
TEST(EventListTest, AnOwnerWithItsListInItsBlockRaisesItAndLetsItGoInPlace) {
  const anim::TimeSeg at{0.5f, 0.5f};
  const anim::EventList::Entry entries[] = {{"first", &at, 1}, {"second", &at, 1}};
  enum class Then { kDestroyed, kReplaced, kShared };
  for (Then then : {Then::kDestroyed, Then::kReplaced, Then::kShared}) {
    SCOPED_TRACE(static_cast<int>(then));
    std::unique_ptr<EventOwner> owner(anim::createWithEvents<EventOwner>(entries, 2));
    ASSERT_EQ(owner->eventList()->count(), 2u);
    // The list lies in the owner's block, behind it.
    const auto* self = reinterpret_cast<const unsigned char*>(owner.get());
    const auto* list = reinterpret_cast<const unsigned char*>(owner->eventList());
    EXPECT_GE(list, self + sizeof(EventOwner));
    // Fewer than 16 bytes may lie between the end of the owner and its list, which leaves room for
    // alignment padding only.
    EXPECT_LT(list, self + sizeof(EventOwner) + 16);
    anim::FiredEvents fired(8);
    owner->raiseEvents(fired, 0, 1, 0.75f, 0.5f, 0);
    std::vector<Hit> got = nettest::hits(fired);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "first");
    EXPECT_EQ(got[1].name, "second");
    anim::EventList shared(0);
    if (then == Then::kReplaced) {
      owner->setEventList(anim::EventList::create(entries + 1, 1));
      ASSERT_EQ(owner->eventList()->count(), 1u);
      EXPECT_STREQ(owner->eventList()->event(0)->name, "second");
    } else if (then == Then::kShared) {
      owner->shareEventList(&shared);
      EXPECT_EQ(owner->eventList(), &shared);
    }
    // The shared list was declared after the owner and would be destroyed first, so the owner must
    // let go of it here. As that list is on the stack, the owner must not free it either.
    owner.reset();
  }
  // Without events the owner is a block of its own with no list.
  EXPECT_EQ(std::unique_ptr<EventOwner>(anim::createWithEvents<EventOwner>(entries, 0))->eventList(), nullptr);
}

TEST(RaiseEventsTest, AStateRaisesItsWholeSpanAndEndEventsOnTheNormalisedRange) {
  // The three spans tell the calls apart: whole runs from 0 to 1, late touches only 1, and part
  // stops at 0.5. The whole-span call takes whole alone, and the end call takes those that reach
  // 1.
  EventOwner state(nettest::events({{"whole", 0, 1}, {"late", 1, 1}, {"part", 0, 0.5f}}));
  anim::FiredEvents fired(8);
  state.raiseWholeSpanEvents(fired);
  ASSERT_EQ(fired.count(), 1u);
  EXPECT_TRUE(fired.contains("whole"));
  fired.clear();
  state.raiseEndEvents(fired, 0);
  EXPECT_TRUE(fired.contains("whole"));
  EXPECT_TRUE(fired.contains("late"));
  EXPECT_FALSE(fired.contains("part"));
  fired.clear();
  // The start request is made once and selects nothing.
  state.raiseStartEventsOnce(fired);
  EXPECT_EQ(fired.count(), 0u);
}

TEST(FiredEventsTest, AFullListDropsHitsAndNamesCompareExactly) {
  EventOwner owner(nettest::events({{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}}));
  anim::FiredEvents fired(2);
  EXPECT_FALSE(fired.contains("a"));
  // The list holds two, so the third push is dropped and the count stays at 2.
  for (std::uint32_t i = 0; i < 3; ++i) fired.push(owner.eventList()->event(i), 0);
  EXPECT_EQ(fired.count(), 2u);
  EXPECT_TRUE(fired.contains("b"));
  EXPECT_FALSE(fired.contains("c"));
  EXPECT_FALSE(fired.contains("B"));
}

struct Recorder : anim::EventListener {
  // Writes the phase as a digit after the name: 0 for begin, 1 for continue and 2 for end, so a0
  // is the beginning of a.
  void onEvent(const anim::Event& e, Phase phase) override { seen.push_back(std::string(e.name) + char('0' + phase)); }
  std::vector<std::string> seen;
};

TEST(ListenerRegistryTest, EventsBeginContinueAndEnd) {
  EventOwner owner(nettest::events({{"a", 0, 0}, {"b", 0, 0}}));
  const anim::Event* a = owner.eventList()->event(0);
  const anim::Event* b = owner.eventList()->event(1);
  anim::ListenerRegistry registry;
  Recorder all, onlyB;
  registry.addListener(&all, nullptr);
  registry.addListener(&onlyB, "b");
  anim::FiredEvents fired(4);
  fired.push(a, 0);
  registry.dispatch(fired);
  fired.push(b, 0);
  registry.dispatch(fired);
  fired.clear();
  fired.push(b, 0);
  registry.dispatch(fired);
  // The first dispatch begins a; the second continues a and begins b; the third continues b and
  // then ends a, which is no longer among the hits. The end comes after the hits of its dispatch.
  EXPECT_EQ(all.seen, (std::vector<std::string>{"a0", "a1", "b0", "b1", "a2"}));
  EXPECT_EQ(onlyB.seen, (std::vector<std::string>{"b0", "b1"}));
  EXPECT_EQ(registry.activeCount(), 1u);
  registry.removeListener(&onlyB, "b");
  registry.removeListener(&all, nullptr);
  fired.clear();
  // With the listeners gone nobody hears b end, but the registry still forgets it and its active
  // count falls to 0.
  registry.dispatch(fired);
  EXPECT_EQ(all.seen.size(), 5u);
  EXPECT_EQ(registry.activeCount(), 0u);
}

TEST(ListenerRegistryTest, ThirtyTwoEventsAreRememberedAndTheNextOnlyBegins) {
  std::vector<std::string> names;
  for (int i = 0; i < 33; ++i) names.push_back("e" + std::to_string(i));
  anim::EventList* list = new anim::EventList(33);
  anim::TimeSeg seg{0, 0};
  for (std::uint32_t i = 0; i < 33; ++i) list->setEvent(i, names[i].c_str(), &seg, 1);
  EventOwner owner(list);
  anim::ListenerRegistry registry;
  Recorder all;
  registry.addListener(&all, nullptr);
  anim::FiredEvents fired(33);
  for (std::uint32_t i = 0; i < 33; ++i) fired.push(list->event(i), 0);
  registry.dispatch(fired);
  EXPECT_EQ(registry.activeCount(), 32u);
  all.seen.clear();
  registry.dispatch(fired);
  // Index 31 reads as event e31 in phase 1, so it was remembered. Index 32 reads as e32 in phase
  // 0: it found no place among the 32 and so begins anew.
  EXPECT_EQ(all.seen[31], "e311");
  EXPECT_EQ(all.seen[32], "e320");
}

}  // namespace
