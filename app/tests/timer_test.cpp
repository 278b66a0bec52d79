/*
 * Drives a timer collection with small handlers that write letters into a shared string, so the
 * order of calls in an Update can be compared as text. A handler can also carry an action that
 * runs inside its own call, which is how the tests add or delete handlers while the collection is
 * being walked. The other checks cover time totals, key changes and what is left when a collection
 * goes away.
 */
#include "app/ornp/hdl_timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using ornp::HDL_TIMER;
using ornp::HDL_TIMER_COLLECTION;

// The log is held by reference, so the string has to outlive the probe; the tests declare it
// first.
struct Probe : HDL_TIMER {
  Probe(std::string& l, char i, std::uint32_t key, HDL_TIMER_COLLECTION* c) : HDL_TIMER(key, c), log(l), id(i) {}
  void OnTimer(float step) override {
    log += id;
    lastStep = step;
    if (!then) return;
    // The closure runs from the stack, because deleting the probe also destroys its then member.
    auto act = std::move(then);  // the action may destroy this probe
    // A moved-from std::function is in an unspecified state; the explicit null is what limits the
    // action to one run.
    then = nullptr;
    act();
  }
  std::string& log;
  char id;
  float lastStep = -1.0f;
  std::function<void()> then;
};

TEST(TimerTest, CallsInKeyOrderEqualKeysByCreation) {
  HDL_TIMER_COLLECTION timers;
  std::string log;
  // Keys 10, 240, 240, 3000 give i, s, l, c; s precedes l because it was created first.
  Probe sound(log, 's', 240, &timers);
  Probe input(log, 'i', 10, &timers);
  Probe cheats(log, 'c', 3000, &timers);
  Probe level(log, 'l', 240, &timers);
  timers.Update(0.02f);
  timers.Update(0.02f);
  EXPECT_EQ(log, "islcislc");
}

TEST(TimerTest, TotalsCountEveryUnscaledStep) {
  HDL_TIMER_COLLECTION timers;
  std::string log;
  Probe a(log, 'a', 100, &timers);
  Probe scaled(log, 's', 200, &timers);
  scaled.SetTimeMode(ornp::kTimeScaled);
  // The step of 0.5 reaches the scaled probe as 0.5 * 0.5 = 0.25, while the totals add the raw
  // steps: 0.25 + 0.5 = 0.75.
  timers.SetTimeScale(0.5f);
  timers.Update(0.25f);
  timers.Update(0.5f);
  EXPECT_FLOAT_EQ(a.lastStep, 0.5f);
  EXPECT_FLOAT_EQ(scaled.lastStep, 0.25f);
  EXPECT_FLOAT_EQ(a.GetTotalTime(), 0.75f);
  EXPECT_FLOAT_EQ(scaled.GetTotalTime(), 0.75f);
  EXPECT_FLOAT_EQ(timers.GetTotalTime(), 0.75f);
}

TEST(TimerTest, EmptyCollectionStillCountsItsTotal) {
  HDL_TIMER_COLLECTION timers;
  timers.Update(0.1f);
  EXPECT_FLOAT_EQ(timers.GetTotalTime(), 0.1f);
  EXPECT_FLOAT_EQ(timers.GetTimeScale(), 1.0f);
}

TEST(TimerTest, HandlerThatDestroysItselfLetsTheNextRun) {
  HDL_TIMER_COLLECTION timers;
  std::string log;
  auto* a = new Probe(log, 'a', 1, &timers);
  Probe b(log, 'b', 2, &timers);
  a->then = [a] { delete a; };
  timers.Update(0.1f);
  timers.Update(0.1f);
  EXPECT_EQ(log, "abb");
}

TEST(TimerTest, HandlerCreatedDuringTheWalkRunsInTheSameFrame) {
  HDL_TIMER_COLLECTION timers;
  std::string log;
  Probe a(log, 'a', 10, &timers);
  Probe* late = nullptr;
  Probe* early = nullptr;
  // Key 20 is still ahead of the running handler's 10, but 5 lies behind it, so E gets no call in
  // this frame although its total already reads 0.1.
  a.then = [&] {
    late = new Probe(log, 'L', 20, &timers);
    early = new Probe(log, 'E', 5, &timers);
  };
  timers.Update(0.1f);
  EXPECT_EQ(log, "aL");
  EXPECT_FLOAT_EQ(late->GetTotalTime(), 0.1f);
  EXPECT_FLOAT_EQ(early->GetTotalTime(), 0.1f);
  delete late;
  delete early;
}

TEST(TimerTest, SetOrderMovesOnlyRegisteredHandlers) {
  HDL_TIMER_COLLECTION timers;
  std::string log;
  Probe a(log, 'a', 10, &timers);
  Probe b(log, 'b', 20, &timers);
  Probe loose(log, 'x', 5, nullptr);
  // Going from 10 to 30 puts a behind b's 20, hence "ba".
  a.SetOrder(30);
  loose.SetOrder(1);
  timers.Update(0.1f);
  EXPECT_EQ(log, "ba");
  EXPECT_EQ(a.orderKey(), 30u);
  EXPECT_EQ(loose.orderKey(), 5u);
  EXPECT_EQ(loose.lastStep, -1.0f);
}

TEST(TimerTest, HandlersOutlivingTheirCollectionAreLetGo) {
  std::string log;
  auto* timers = new HDL_TIMER_COLLECTION;
  Probe a(log, 'a', 10, timers);
  Probe b(log, 'b', 20, timers);
  // The probes are destroyed after this, at the end of the scope, so their links have to be
  // cleared here.
  delete timers;
  EXPECT_EQ(a.GetCollection(), nullptr);
  EXPECT_EQ(a.nextItem(), nullptr);
  a.SetOrder(40);
  EXPECT_EQ(a.orderKey(), 10u);
}

TEST(TimerTest, GlobalCollectionIsCreatedOnce) {
  ASSERT_EQ(ornp::getTimerCollection(), nullptr);
  EXPECT_TRUE(ornp::createTimerCollection());
  HDL_TIMER_COLLECTION* first = ornp::getTimerCollection();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(ornp::createTimerCollection());
  EXPECT_EQ(ornp::getTimerCollection(), first);
  ornp::destroyTimerCollection();
  EXPECT_EQ(ornp::getTimerCollection(), nullptr);
  ornp::destroyTimerCollection();
}

}  // namespace
