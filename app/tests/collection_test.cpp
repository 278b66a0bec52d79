/*
 * Tests a table with a fixed number of slots, together with the collections for waitable timers,
 * named variables and data receivers. The table deletes what it still holds when it is destroyed,
 * so a test either adds objects made with new or takes its stack objects out first. Timers and
 * variables register through their constructors and are left to their table to delete. Data
 * receivers form a chain that merely detaches them, so they may live on the stack.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ornp/collection.h"
#include "app/ornp/hdl_data_receiver.h"
#include "app/ornp/hdl_named_var.h"
#include "app/ornp/hdl_waitable_timer.h"

namespace {

struct Thing {
  explicit Thing(int v, int* d = nullptr) : value(v), deaths(d) {}
  virtual ~Thing() {
    if (deaths) ++*deaths;
  }
  int value;
  int* deaths;
};

using Table = ornp::COLLECTION<Thing>;

// Shows an empty slot as 0, so the things in these tests need values other than 0.
std::vector<int> slots(const Table& t) {
  std::vector<int> out;
  for (std::int32_t i = 0; i < t.GetCount(); ++i) out.push_back(t.GetAt(i) ? t.GetAt(i)->value : 0);
  return out;
}

// Empties the table without deleting what it holds (the things are the test's).
void letGo(Table& t) {
  // Runs from the top down, because removing the last item also lowers the count past empty slots;
  // going this way no occupied slot is skipped.
  for (std::int32_t i = t.GetCount() - 1; i >= 0; --i)
    if (Thing* x = t.GetAt(i)) t.Remove(x);
}

TEST(CollectionTest, FreedSlotsAreReusedLowestFirst) {
  Table t(3);
  Thing a(1), b(2), c(3), d(4);
  EXPECT_STREQ(t.GetName(), "StandardCollection");
  EXPECT_TRUE(t.Add(&a));
  EXPECT_TRUE(t.Add(&b));
  EXPECT_TRUE(t.Add(&c));
  EXPECT_FALSE(t.Add(&d)) << "full";
  EXPECT_TRUE(t.Remove(&b));
  // Goes into slot 1, which b left free, and not behind c, so the values read 1, 4, 3.
  EXPECT_TRUE(t.Add(&d));
  EXPECT_EQ(slots(t), (std::vector<int>{1, 4, 3}));
  // The things are on the stack, and the table would delete any still in it.
  letGo(t);
}

TEST(CollectionTest, RemovingTheLastDropsTrailingEmptySlots) {
  Table t(4);
  Thing a(1), b(2), c(3);
  t.Add(&a);
  t.Add(&b);
  t.Add(&c);
  t.Remove(&b);
  // Taking out the middle one leaves a hole, and the count still covers it.
  EXPECT_EQ(t.GetCount(), 3);
  t.Remove(&c);
  // Slot 2 is dropped and then the hole at slot 1, so the count falls from 3 to 1.
  EXPECT_EQ(t.GetCount(), 1);
  EXPECT_FALSE(t.Remove(&c)) << "already out";
  EXPECT_FALSE(t.Add(&a)) << "already in";
  letGo(t);
}

TEST(CollectionTest, DestructionDeletesWhatIsLeft) {
  int deaths = 0;
  {
    Table t(2);
    t.Add(new Thing(1, &deaths));
    t.Add(new Thing(2, &deaths));
  }
  EXPECT_EQ(deaths, 2);
}

TEST(CollectionTest, TableWithoutStorageRefusesItems) {
  Table huge(1 << 30);  // more than any pool hands out
  Table none(0);
  Table negative(-5);
  Thing a(1);
  // A refused item stays the caller's, so `a` needs no removal before the tables go.
  EXPECT_FALSE(huge.Add(&a));
  EXPECT_FALSE(none.Add(&a));
  EXPECT_FALSE(negative.Add(&a));
  EXPECT_EQ(huge.GetCount(), 0);
  EXPECT_EQ(huge.GetAt(0), nullptr);
}

struct Ticker : ornp::HDL_WAITABLE_TIMER {
  using HDL_WAITABLE_TIMER::HDL_WAITABLE_TIMER;
  void OnWaitableTimer() override { ++fired; }
  int fired = 0;
};

TEST(WaitableTimerTest, FiresOncePerStepAndCarriesTheRest) {
  // A step adds to the elapsed time and fires at most once, when the sum is above the period,
  // which is then subtracted. With 0.5, steps of 0.3 give 0.3, then 0.6 fires and leaves 0.1, then
  // 0.4. A step of 1.2 fires once and leaves 0.7, so the next small step of 0.01 fires again and
  // leaves 0.21.
  struct Case {
    const char* name;
    float period;
    std::vector<float> steps;
    std::vector<int> fired;  // after each step
    std::vector<float> elapsed;
  };
  const Case cases[] = {
      {"period 0.5 by 0.3", 0.5f, {0.3f, 0.3f, 0.3f}, {0, 1, 1}, {0.3f, 0.1f, 0.4f}},
      {"one long step", 0.5f, {1.2f, 0.01f}, {1, 2}, {0.7f, 0.21f}},
      {"exactly one period does not fire", 0.5f, {0.5f}, {0}, {0.5f}},
      {"not armed", -0.0f, {1.0f, 1.0f}, {0, 0}, {1.0f, 2.0f}},
      {"a microsecond is not armed", 0.000001f, {1.0f}, {0}, {1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ornp::HDL_WAITABLE_TIMER_COLLECTION timers(4);
    auto* t = new Ticker(&timers);
    // Also false for -0.0f, which compares equal to zero, so the "not armed" case never sets a
    // period and only gathers time.
    if (c.period != 0.0f) t->SetPeriod(c.period);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      timers.Update(c.steps[i]);
      EXPECT_EQ(t->fired, c.fired[i]);
      EXPECT_NEAR(t->GetElapsed(), c.elapsed[i], 1e-6f);
    }
  }
}

TEST(WaitableTimerTest, TableOwnsItsTimersAndRefusedOnesStayOut) {
  auto* timers = new ornp::HDL_WAITABLE_TIMER_COLLECTION(1);
  EXPECT_STREQ(timers->GetName(), "WaitableTimer");
  new Ticker(timers);
  // The only slot is taken, so this timer never joins; that is why it may live on the stack
  // although the table deletes its members.
  Ticker refused(timers);
  EXPECT_EQ(refused.GetCollection(), nullptr);
  refused.SetPeriod(0.1f);
  timers->Update(1.0f);
  EXPECT_EQ(refused.fired, 0);
  delete timers;  // deletes the first ticker; the address sanitizer checks it
}

TEST(WaitableTimerTest, TimerDeletingItselfWhenItFires) {
  struct OneShot : ornp::HDL_WAITABLE_TIMER {
    using HDL_WAITABLE_TIMER::HDL_WAITABLE_TIMER;
    void OnWaitableTimer() override { delete this; }
  };
  ornp::HDL_WAITABLE_TIMER_COLLECTION timers(3);
  auto* a = new OneShot(&timers);
  auto* b = new Ticker(&timers);
  a->SetPeriod(0.1f);
  b->SetPeriod(0.1f);
  timers.Update(0.2f);
  // The walk goes on to the next slot after the first timer has deleted itself.
  EXPECT_EQ(b->fired, 1);
  EXPECT_EQ(timers.GetAt(0), nullptr);
}

struct Var : ornp::HDL_NAMED_VAR {
  using HDL_NAMED_VAR::HDL_NAMED_VAR;
  // Writes without checking `data`, so the null case below relies on the collection answering
  // false before it gets here.
  bool Access3(void* data, float value) override {
    *static_cast<float*>(data) = value;
    return true;
  }
};

TEST(NamedVarTest, FoundByNameWithoutCase) {
  ornp::HDL_NAMED_VAR_COLLECTION vars(4);
  EXPECT_STREQ(vars.GetName(), "Named Vars");
  auto* speed = new Var("CarSpeed", &vars);
  new Var("Other", &vars);
  EXPECT_EQ(vars.Find("carspeed"), speed);
  // The whole name has to match; a name that merely begins with a known one finds nothing.
  EXPECT_EQ(vars.Find("CarSpeedX"), nullptr);
  EXPECT_EQ(vars.Find(nullptr), nullptr);
  float out = 0.0f;
  EXPECT_TRUE(vars.Access3("CARSPEED", &out, 2.5f));
  EXPECT_FLOAT_EQ(out, 2.5f);
  EXPECT_FALSE(vars.Access3("CarSpeed", nullptr, 1.0f));
  EXPECT_FALSE(vars.Access1("CarSpeed", &out, 1)) << "the base answers false";
  EXPECT_FALSE(vars.Access3("Missing", &out, 1.0f));
}

struct Receiver : ornp::HDL_DATA_RECEIVER {
  Receiver(std::string& l, char i, std::int32_t a, ornp::HDL_DATA_RECEIVER_COLLECTION* c)
      : HDL_DATA_RECEIVER(c), log(l), id(i), answer(a) {}
  std::int32_t OnDataReceived(std::uint32_t, std::uint32_t, std::uint32_t) override {
    log += id;
    return answer;
  }
  std::string& log;
  char id;
  std::int32_t answer;
};

TEST(DataReceiverTest, FirstClaimEndsTheChain) {
  ornp::HDL_DATA_RECEIVER_COLLECTION chain;
  std::string log;
  EXPECT_EQ(chain.Receive(1, 2, 3), ornp::kDataNotClaimed);
  Receiver a(log, 'a', 5, &chain);
  Receiver b(log, 'b', 1, &chain);
  Receiver c(log, 'c', 0, &chain);
  EXPECT_EQ(chain.Receive(1, 2, 3), 1);
  // An answer of 5 lets the chain go on, while the 1 from b ends it, so c is never asked.
  EXPECT_EQ(log, "ab");
}

TEST(DataReceiverTest, ReceiverOutlivingItsCollection) {
  std::string log;
  auto* chain = new ornp::HDL_DATA_RECEIVER_COLLECTION;
  Receiver a(log, 'a', 0, chain);
  delete chain;
  EXPECT_EQ(a.GetCollection(), nullptr);
}

}  // namespace
