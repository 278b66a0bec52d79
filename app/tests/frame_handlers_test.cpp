/*
 * Tests the broadcasts made for each frame: new frame, begin frame, end frame and scene rendering.
 * Probes log their letter or count their calls, and some carry an action, run once, that destroys
 * or adds handlers in the middle of a broadcast. The first three kinds are given their collection
 * when built, while render handlers join the global one, which must therefore exist before them.
 * Handlers may outlive their collection in either case, and the tests check that they are then
 * detached.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/gprj/hdl_render_scn.h"
#include "app/ornp/hdl_begin_frame.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/ornp/hdl_new_frame.h"

namespace {

using ornp::HDL_BEGIN_FRAME;
using ornp::HDL_BEGIN_FRAME_COLLECTION;

struct NewFrameProbe : ornp::HDL_NEW_FRAME {
  using HDL_NEW_FRAME::HDL_NEW_FRAME;
  // Keeps every number received, which shows both how often it was called and with what.
  void OnNewFrame(std::uint32_t counter) override { seen.push_back(counter); }
  std::vector<std::uint32_t> seen;
};

TEST(FrameHandlersTest, NewFrameCountsFromOne) {
  ornp::HDL_NEW_FRAME_COLLECTION frames;
  NewFrameProbe trap(&frames);
  frames.NewFrame();
  frames.NewFrame();
  // The counter is raised before the handlers are called, so the first frame they see is 1 and not
  // 0.
  EXPECT_EQ(trap.seen, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(frames.GetFrameCounter(), 2u);
}

struct BeginProbe : HDL_BEGIN_FRAME {
  BeginProbe(std::string& l, char i, HDL_BEGIN_FRAME_COLLECTION* c) : HDL_BEGIN_FRAME(c), log(l), id(i) {}
  void OnBeginFrame() override {
    log += id;
    if (!then) return;
    // Takes the action out of the probe first: it then runs only once and survives the probe's own
    // deletion.
    auto act = std::move(then);
    then = nullptr;
    act();
  }
  std::string& log;
  char id;
  std::function<void()> then;
};

struct EndProbe : ornp::HDL_END_FRAME {
  EndProbe(int& n, ornp::HDL_END_FRAME_COLLECTION* c) : HDL_END_FRAME(c), calls(n) {}
  void OnEndFrame() override { ++calls; }
  int& calls;
};

TEST(FrameHandlersTest, EmptyBroadcastsDoNothing) {
  HDL_BEGIN_FRAME_COLLECTION begin;
  ornp::HDL_END_FRAME_COLLECTION end;
  begin.BeginFrame();
  end.EndFrame();
  int calls = 0;
  EndProbe probe(calls, &end);
  end.EndFrame();
  // Only the second broadcast counts; the one made before the probe joined is not kept for it.
  EXPECT_EQ(calls, 1);
}

void kill(BeginProbe** probes, int i) {
  delete probes[i];
  // Cleared so that the clean-up at the end of the case does not delete the probe twice.
  probes[i] = nullptr;
}

// The unsorted broadcast against a handler leaving or joining during a call.
struct UnsortedCase {
  const char* name;
  // Gets an array of four: the probes A, B and C, and a free last place for one created during the
  // broadcast.
  std::function<void(HDL_BEGIN_FRAME_COLLECTION&, std::string&, BeginProbe** probes)> arrange;
  std::string visits;
};

// What counts is whether a handler has had its turn. When B destroys C, C is gone before the walk
// gets there and the log is "AB"; when B destroys A, A has already run and the log stays "ABC".
const UnsortedCase kUnsortedCases[] = {
    {"in registration order", [](auto&, auto&, BeginProbe**) {}, "ABC"},
    {"head destroys itself",
     [](auto&, auto&, BeginProbe** p) { p[0]->then = [p] { kill(p, 0); }; }, "ABC"},
    {"middle destroys itself",
     [](auto&, auto&, BeginProbe** p) { p[1]->then = [p] { kill(p, 1); }; }, "ABC"},
    {"destroys its next", [](auto&, auto&, BeginProbe** p) { p[1]->then = [p] { kill(p, 2); }; },
     "AB"},
    {"destroys its previous",
     [](auto&, auto&, BeginProbe** p) { p[1]->then = [p] { kill(p, 0); }; }, "ABC"},
    {"tail adds a handler: it runs in the same broadcast",
     [](HDL_BEGIN_FRAME_COLLECTION& c, std::string& log, BeginProbe** p) {
       // Stored in the free place so that the common clean-up deletes it as well.
       p[2]->then = [&c, &log, p] { p[3] = new BeginProbe(log, 'D', &c); };
     },
     "ABCD"},
};

TEST(FrameHandlersTest, BroadcastSurvivesHandlersLeaving) {
  for (const UnsortedCase& c : kUnsortedCases) {
    SCOPED_TRACE(c.name);
    HDL_BEGIN_FRAME_COLLECTION frames;
    std::string log;
    BeginProbe* p[4] = {new BeginProbe(log, 'A', &frames), new BeginProbe(log, 'B', &frames),
                        new BeginProbe(log, 'C', &frames), nullptr};
    c.arrange(frames, log, p);
    frames.BeginFrame();
    EXPECT_EQ(log, c.visits);
    // The walk must end properly even when the handler it stood on was deleted.
    EXPECT_FALSE(frames.walking());
    // Places cleared by `kill` or never filled are null, and deleting null does nothing.
    for (BeginProbe* probe : p) delete probe;
    EXPECT_TRUE(frames.empty());
  }
}

TEST(FrameHandlersTest, HandlerOutlivingItsCollectionTouchesNothing) {
  std::string log;
  auto* frames = new HDL_BEGIN_FRAME_COLLECTION;
  auto* probe = new BeginProbe(log, 'A', frames);
  NewFrameProbe* trap = nullptr;
  auto* newFrames = new ornp::HDL_NEW_FRAME_COLLECTION;
  trap = new NewFrameProbe(newFrames);
  // The collections go first, so the probes' destructors below must not reach back into freed
  // memory.
  delete frames;
  delete newFrames;
  EXPECT_EQ(probe->GetCollection(), nullptr);
  EXPECT_EQ(trap->GetCollection(), nullptr);
  delete probe;
  delete trap;
}

struct RenderProbe : gprj::HDL_RENDER_SCN {
  // Names no collection: the base class joins the global one if it exists at this moment.
  RenderProbe(std::string& l, char i, std::uint32_t key) : HDL_RENDER_SCN(key), log(l), id(i) {}
  void OnRenderScene(std::int32_t arg) override {
    log += id;
    lastArg = arg;
    if (!then) return;
    auto act = std::move(then);
    then = nullptr;
    act();
  }
  std::string& log;
  char id;
  std::int32_t lastArg = -1;
  std::function<void()> then;
};

class RenderScnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creating answers true even when memory ran out: the collection itself tells.
    gprj::createRenderScnCollection();
    // A failure here keeps the test body from running, so `scenes()` never follows a null pointer.
    ASSERT_NE(gprj::getRenderScnCollection(), nullptr);
  }
  void TearDown() override { gprj::destroyRenderScnCollection(); }
  gprj::HDL_RENDER_SCN_COLLECTION& scenes() { return *gprj::getRenderScnCollection(); }
};

TEST_F(RenderScnTest, KeyOrderAndCreationOrder) {
  std::string log;
  RenderProbe later(log, 'l', 600);
  RenderProbe first(log, 'a', 500);
  RenderProbe second(log, 'b', 500);
  scenes().RenderScene(0);
  // Key 500 comes before 600 although `later` was created first; the two with equal keys run in
  // order of creation.
  EXPECT_EQ(log, "abl");
  EXPECT_EQ(first.lastArg, 0);
}

TEST_F(RenderScnTest, HandlerThatDestroysItselfLetsTheNextRun) {
  std::string log;
  auto* a = new RenderProbe(log, 'a', 500);
  RenderProbe b(log, 'b', 500);
  // The broadcast must find b without going back to the deleted probe.
  a->then = [a] { delete a; };
  scenes().RenderScene(0);
  EXPECT_EQ(log, "ab");
}

TEST_F(RenderScnTest, HandlersBuiltWithoutTheCollectionStayOut) {
  std::string log;
  gprj::destroyRenderScnCollection();
  // Built while there is no collection, and creating one later does not take it in.
  RenderProbe orphan(log, 'o', 1);
  RenderProbe* survivor = nullptr;
  gprj::createRenderScnCollection();
  ASSERT_NE(gprj::getRenderScnCollection(), nullptr);
  survivor = new RenderProbe(log, 's', 2);
  RenderProbe member(log, 'm', 3);
  scenes().RenderScene(7);
  // With its key of 1 the orphan would have come first, so its missing letter shows that it never
  // joined.
  EXPECT_EQ(log, "sm");
  // A handler that outlives the collection it joined is not taken for a
  // member of the next one.
  gprj::destroyRenderScnCollection();
  gprj::createRenderScnCollection();
  ASSERT_NE(gprj::getRenderScnCollection(), nullptr);
  RenderProbe fresh(log, 'f', 4);
  // Destroyed while a newer collection is in place; it must not try to take itself out of that
  // one, and `fresh` has to stay registered.
  delete survivor;
  log.clear();
  scenes().RenderScene(0);
  EXPECT_EQ(log, "f");
}

}  // namespace
