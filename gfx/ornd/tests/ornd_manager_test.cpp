/*
 * Exercises the manager, its default set, its timed list and the set names edited by command
 * lines, with Probe as the drawable. The fixture creates the command, timer and end-frame
 * collections before the manager and destroys them after it. Time steps collect in the manager
 * until update, which ages the timed entries, draws the default set with the given camera and
 * starts step and mask over.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/ornp/hdl_cmd_manager.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/ornp/hdl_timer.h"
#include "gfx/ornd/manager.h"
#include "gfx/ornd/rect.h"

namespace ornd {
namespace {

// Counts its draws and notes its deletion.
class Probe : public PrimitiveBase<Probe> {
 public:
  explicit Probe(int* deleted = nullptr) : PrimitiveBase(false), deleted_(deleted) {}
  explicit Probe(StaticTag) : PrimitiveBase(true) {}
  ~Probe() override {
    // The counter lies outside the probe, so a test can read it after the probe is gone.
    if (deleted_) ++*deleted_;
  }
  void draw(const gfx::Camera* context) override {
    ++draws;
    lastContext = context;
  }
  int draws = 0;
  const gfx::Camera* lastContext = nullptr;

 private:
  int* deleted_ = nullptr;
};

class OrndManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(ornp::createEndFrameCollection());
    ASSERT_TRUE(Manager::create(Manager::kGamePoolSize));
  }
  void TearDown() override {
    Manager::destroy();
    ornp::destroyEndFrameCollection();
    ornp::destroyTimerCollection();
    ornp::destroyCmdManagerCollection();
  }
  Manager& manager() { return *Manager::get(); }
  DefaultSet& names() { return *manager().getDefaultSet(); }
  std::int32_t run(const char* line) { return ornp::getCmdManagerCollection()->Execute(line); }
  // Unlike the probes on the stack, these are handed over to timed entries or to deletePrimitive.
  Probe* probe(int* deleted = nullptr) { return new (MEM_NEW_IN(libraryPool())) Probe(deleted); }
};

TEST_F(OrndManagerTest, TheDummiesExistWhileTheManagerDoes) {
  ASSERT_NE(Rect::dummy(), nullptr);
  EXPECT_TRUE(Rect::dummy()->isStatic());
  ASSERT_NE(PrimitiveLive::dummy(), nullptr);
  EXPECT_TRUE(PrimitiveLive::dummy()->isStatic());
  Manager::destroy();
  EXPECT_EQ(Rect::dummy(), nullptr);
  EXPECT_EQ(PrimitiveLive::dummy(), nullptr);
  EXPECT_FALSE(libraryPool());
}

TEST_F(OrndManagerTest, AddsetAndRemsetEditTheNamesInAnyCase) {
  // The rows build on each other: held is the state after all lines so far. Removing a name that
  // is not held still answers done, and orndx is not taken for ornd.
  struct Case {
    const char* line;
    std::int32_t answer;
    bool held;
  } cases[] = {
      {"ornd addset roads", ornp::kCmdDone, true},   {"ORND AddSet roads", ornp::kCmdDone, true},
      {"ornd remset roads", ornp::kCmdDone, false},  {"Ornd ADDSET roads", ornp::kCmdDone, true},
      {"oRnD rEmSeT roads", ornp::kCmdDone, false},  {"ornd remset roads", ornp::kCmdDone, false},
      {"ornd addset", ornp::kCmdRefused, false},     {"ornd remset", ornp::kCmdRefused, false},
      {"ornd", ornp::kCmdRefused, false},            {"ornd list roads", ornp::kCmdRefused, false},
      {"orndx addset roads", ornp::kCmdNotMine, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), c.answer) << c.line;
    EXPECT_EQ(names().hasName("roads"), c.held) << c.line;
  }
}

TEST_F(OrndManagerTest, ANameIsHeldOnceAndCutTo31Characters) {
  const std::string name(40, 'n');
  EXPECT_EQ(run(("ornd addset " + name).c_str()), ornp::kCmdDone);
  EXPECT_EQ(run(("ornd addset " + name).c_str()), ornp::kCmdDone);
  EXPECT_EQ(names().nameCount(), 1u);
  EXPECT_TRUE(names().hasName(name.substr(0, 31).c_str()));
  EXPECT_TRUE(names().hasName(name.c_str()));
  // The stored name has 31 characters, so a shorter prefix is another name, while all 40 are cut
  // to the same 31.
  EXPECT_FALSE(names().hasName(name.substr(0, 30).c_str()));
  EXPECT_EQ(run(("ornd remset " + name.substr(0, 31)).c_str()), ornp::kCmdDone);
  EXPECT_EQ(names().nameCount(), 0u);
}

TEST_F(OrndManagerTest, ATimedEntrySurvivesTheStepThatEndsItsTime) {
  int deleted = 0;
  PrimitiveLive* entry = manager().addPrimitive(probe(&deleted));
  ASSERT_FALSE(entry->isStatic());
  entry->timeToLive = 0.5f;
  // The time goes from 0.5 to 0 and then to -0.5; since only a value already below zero is
  // deleted, the third update removes the entry.
  for (int step = 1; step <= 2; ++step) {
    manager().addTimeStep(0.5f);
    manager().update(nullptr);
    EXPECT_EQ(manager().getTimedList()->size(), 1u) << step;
  }
  manager().addTimeStep(0.5f);
  manager().update(nullptr);
  EXPECT_EQ(manager().getTimedList()->size(), 0u);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(manager().getDefaultSet()->size(), 0u) << "deleting it took it out of the set";
}

TEST_F(OrndManagerTest, AnEntryWhoseFlagsMatchTheMaskNeverAges) {
  PrimitiveLive* entry = manager().addPrimitive(probe());
  entry->flags = 0x4;
  entry->timeToLive = -1.0f;
  for (int i = 0; i < 5; ++i) {
    manager().addTimeStep(1.0f);
    // 0x4 & 0x6 is 0x4, so the entry is passed over though its time is below zero. The mask is set
    // in each round because update resets it.
    manager().setAgingMask(0x6);
    manager().update(nullptr);
  }
  EXPECT_EQ(manager().getTimedList()->size(), 1u);
  EXPECT_EQ(entry->timeToLive, -1.0f);
  manager().update(nullptr);  // the mask starts over at 0
  EXPECT_EQ(manager().getTimedList()->size(), 0u);
}

TEST_F(OrndManagerTest, AddingAHeldOrStaticPrimitiveDoesNotMoveIt) {
  PrimitiveSet other;
  Probe* held = probe();
  other.add(held);
  manager().getDefaultSet()->add(held);
  EXPECT_EQ(held->set, &other);
  // The entry takes over the primitive, but the primitive stays in the set it was in.
  PrimitiveLive* entry = manager().addPrimitive(held);
  EXPECT_EQ(held->set, &other);
  EXPECT_EQ(manager().getDefaultSet()->size(), 0u);
  EXPECT_EQ(entry->primitive, held);

  Probe dummy(kStatic);
  manager().getDefaultSet()->add(&dummy);
  other.add(&dummy);
  EXPECT_EQ(dummy.set, nullptr);
  // A static primitive gets no entry of its own; the list still holds just the one for held.
  EXPECT_EQ(manager().addPrimitive(&dummy), PrimitiveLive::dummy());
  EXPECT_EQ(manager().getTimedList()->size(), 1u);
  // Removing from a set that does not hold it changes nothing.
  manager().getDefaultSet()->remove(held);
  EXPECT_EQ(held->set, &other);
}

TEST_F(OrndManagerTest, TheDefaultSetIsDrawnAtTheEndOfEveryFrameWithTheStepsOfTheFrames) {
  int deleted = 0;
  Probe* p = probe(&deleted);
  PrimitiveLive* entry = manager().addPrimitive(p);
  entry->timeToLive = 0.25f;
  // The timer feeds the step: 0.25 - 0.5 leaves -0.25, so the entry outlives this frame end and
  // goes at the update below, even though that one has a step of 0.
  ornp::getTimerCollection()->Update(0.5f);
  EXPECT_FLOAT_EQ(manager().getTimeStep(), 0.5f);
  // Without a render device the entries age and nothing is drawn.
  ornp::getEndFrameCollection()->EndFrame();
  EXPECT_EQ(manager().getTimeStep(), 0.0f);
  EXPECT_FLOAT_EQ(entry->timeToLive, -0.25f);
  EXPECT_EQ(p->draws, 0);
  gfx::Camera camera;
  manager().update(&camera);
  EXPECT_EQ(deleted, 1);
  Probe* q = probe();
  manager().getDefaultSet()->add(q);
  manager().update(&camera);
  EXPECT_EQ(q->draws, 1);
  EXPECT_EQ(q->lastContext, &camera);
  // Deleting the probe is enough to take it out of the set.
  deletePrimitive(q);
  EXPECT_EQ(manager().getDefaultSet()->size(), 0u);
}

TEST_F(OrndManagerTest, DestroyingTheManagerLetsItsSetsPrimitivesGo) {
  // On the stack, so it outlives the manager; its destructor then finds no set and does not call
  // the destroyed one.
  Probe p;
  manager().getDefaultSet()->add(&p);
  EXPECT_EQ(p.set, manager().getDefaultSet());
  Manager::destroy();
  EXPECT_EQ(p.set, nullptr);
}

}  // namespace
}  // namespace ornd
