// The loading screen over writer-made scenes with a test widget system: its
// import, the widget's handlers, its thread's pacing on a clock the test
// sets, and the main thread's render steps held while it shows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/gprj/application.h"
#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "game/loading/tests/loading_screen_fixture.h"
#include "gfx/device/render_device.h"
#include "gfx/system/render_core.h"
#include "platform/gpu/recording_device.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/level_build.h"
#include "tools/levelc/level_source.h"

namespace {

namespace ls = game::load_state;

// An application for its quit flag alone.
struct QuitApp final : gprj::APPLICATION {
  bool Init(const char*) override { return true; }
  void Shutdown() override {}
};
using loading_test::LoadingScreenFixture;

// Shortens the name for the many scoped locks below; the mutex is recursive, so a thread already
// holding it can take it again.
std::recursive_mutex& renderLock() { return orn::renderLock(); }

// Whether the handler is in its collection's walk, and the keys of the walk.
bool inTimers(ornp::HDL_TIMER* handler) {
  for (ornp::HDL_TIMER* h = ornp::getTimerCollection()->list().head(); h; h = h->nextItem())
    if (h == handler) return true;
  return false;
}
// Asks the collection's own find, which stands at an item just when the handler is in the
// collection.
bool inScenes(gprj::HDL_RENDER_SCN* handler) {
  return gprj::getRenderScnCollection()->find(handler).atItem();
}
// Keys come out in walk order, so comparing the result with a list checks both who is in the
// collection and where.
std::vector<std::uint32_t> timerKeys() {
  std::vector<std::uint32_t> keys;
  for (ornp::HDL_TIMER* h = ornp::getTimerCollection()->list().head(); h; h = h->nextItem())
    keys.push_back(h->orderKey());
  return keys;
}

// Adds nothing to the fixture; the tests get a suite of their own, apart from those that need a
// render device.
class LoadingScreenTest : public LoadingScreenFixture {};

TEST_F(LoadingScreenTest, TheRecordBringsTheSignWhoseHandlersStayOutWhileTheScreenHoldsIt) {
  // Keys 100 and 900 bracket the widget's 500. A handler put back at the end instead of by its key
  // would read 100, 900, 500.
  ornp::HDL_TIMER before(100, ornp::getTimerCollection());
  ornp::HDL_TIMER after(900, ornp::getTimerCollection());
  writeScreen("common/lscreen.sbf", 1);
  ASSERT_TRUE(game::LoadingScreen::create());
  EXPECT_TRUE(screen().isVisible()) << "visible from the start";
  EXPECT_TRUE(game::loadingScreenShows());
  // Creating the screen has already begun the load, but nothing is in until settle steps it.
  EXPECT_EQ(screen().state(), ls::kLoading);
  settle();
  EXPECT_EQ(screen().state(), ls::kLoaded);
  EXPECT_EQ(widgets->created, (std::vector<std::string>{"Sign"}));
  EXPECT_EQ(screen().getWidget(), &widget());
  EXPECT_EQ(screen().getState(), thread::kThreadStarted);
  EXPECT_STREQ(screen().getName(), "loadingScreenThread");
  EXPECT_EQ(screen().getStackSize(), 0x100000u);
  EXPECT_FALSE(inTimers(widget().timerHandler()));
  EXPECT_FALSE(inScenes(widget().renderHandler()));

  screen().setVisible(false);
  EXPECT_FALSE(game::loadingScreenShows());
  {
    // The thread is still running, so the widget is read under the lock. There is no wait first:
    // the widget must have been told by the time setVisible returns.
    std::lock_guard<std::recursive_mutex> lock(renderLock());
    EXPECT_FALSE(widget().shown) << "the widget follows the screen";
  }

  // This only begins the unload; the widget is released during the steps that settle makes.
  screen().unloadScreen();
  EXPECT_EQ(screen().state(), ls::kUnloading);
  settle();
  EXPECT_EQ(screen().state(), ls::kIdle);
  EXPECT_EQ(widgets->released, 1);
  EXPECT_EQ(screen().getWidget(), nullptr);
  // The widget is a member of TestWidgets and release only counts, so its handlers can still be
  // asked for here.
  EXPECT_TRUE(inTimers(widget().timerHandler()));
  EXPECT_TRUE(inScenes(widget().renderHandler()));
  EXPECT_EQ(timerKeys(), (std::vector<std::uint32_t>{100, loading_test::TestWidget::kOrder, 900}))
      << "back at the place of its key";
  game::LoadingScreen::destroy();
  EXPECT_FALSE(game::LoadingScreen::exists());
  EXPECT_FALSE(game::loadingScreenShows());
}

// A second record fails its scene, and the first keeps its widget until the
// scene goes; without a "Sign" the record is refused and no thread starts.
TEST_F(LoadingScreenTest, ARefusedRecordFailsTheSceneAndOnlyAWidgetStartsTheThread) {
  struct Case {
    const char* what;
    int records;
    bool hasSign;
    // Null when the case expects no particular trace, and the text check is then skipped.
    const char* trace;
  };
  const Case cases[] = {
      {"a second record", 2, true, ">LoadingScreen: sei::HDL_SINGLE_IMPORT: secondary data import!"},
      {"no \"Sign\" prototype", 1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    widgets->hasSign = c.hasSign;
    // The widget system is shared by both cases, so the first case's release would otherwise be
    // counted in the second.
    widgets->released = 0;
    writeScreen("common/lscreen.sbf", c.records);
    // Capturing starts before the screen is made, so nothing traced during the load is missed.
    testing_output::LogCapture traces{"trace", vel::MSG_INFO};
    ASSERT_TRUE(game::LoadingScreen::create());
    // settle waits only for the load to stop working, so it returns after a failure too; the state
    // then tells which it was.
    settle();
    EXPECT_EQ(screen().state(), ls::kError);
    if (c.trace) {
      EXPECT_NE(traces.text().find(c.trace), std::string::npos) << traces.text();
    }
    EXPECT_EQ(screen().getWidget(), c.hasSign ? &widget() : nullptr);
    EXPECT_EQ(screen().getState(), c.hasSign ? thread::kThreadStarted : thread::kThreadNotStarted);
    game::LoadingScreen::destroy();
    // Two records still give exactly one release, because the refused one never took hold of the
    // widget.
    EXPECT_EQ(widgets->released, c.hasSign ? 1 : 0);
    EXPECT_TRUE(inTimers(widget().timerHandler()));
    EXPECT_TRUE(inScenes(widget().renderHandler()));
  }
}

// levelc's loadingscreen line as the game reads it.
TEST_F(LoadingScreenTest, LevelcsSceneBringsTheRecordWithItsNames) {
  levelc::LevelSource level;
  std::string error;
  ASSERT_TRUE(levelc::parseLevel("level a\nloadingscreen dswf/loading.dswf loading\n", &level, &error)) << error;
  tools::RunFiles run;
  ASSERT_TRUE(levelc::writeLoadingScreen(level, dir.path(), run, &error)) << error;
  // The commit comes before the screen is made, so the scene is in the folder when the load
  // starts.
  ASSERT_TRUE(run.commit()) << run.error();
  ASSERT_TRUE(game::LoadingScreen::create());
  settle();
  EXPECT_EQ(screen().state(), ls::kLoaded);
  ASSERT_NE(screen().record(), nullptr);
  // The two words after the keyword come back in order: the path as flashName, the last one as
  // movieName.
  EXPECT_STREQ(screen().record()->flashName, "dswf/loading.dswf");
  EXPECT_STREQ(screen().record()->movieName, "loading");
  EXPECT_EQ(screen().getWidget(), &widget());
}

TEST_F(LoadingScreenTest, UnloadScreenChangesNothingBeforeTheSceneIsIn) {
  writeScreen("common/lscreen.sbf", 1);
  ASSERT_TRUE(game::LoadingScreen::create());
  ASSERT_EQ(screen().state(), ls::kLoading);
  // The request is dropped, not kept for later: the load goes on and ends loaded, not idle.
  screen().unloadScreen();
  EXPECT_EQ(screen().state(), ls::kLoading);
  settle();
  EXPECT_EQ(screen().state(), ls::kLoaded);
  screen().loadScreen("common/missing.sbf");
  settle();
  EXPECT_EQ(screen().state(), ls::kError) << "another screen's scene into the same loader";
  // A failed load cannot be unloaded either. Of the states tried in these tests, only a loaded
  // scene moves to unloading.
  screen().unloadScreen();
  EXPECT_EQ(screen().state(), ls::kError);
}

// The thread over a render core on the recording device, paced by a clock
// that only the thread's sleeps and the widget's work move.
class LoadingScreenThreadTest : public LoadingScreenFixture {
 protected:
  // The device has to exist before the render core is started on it, and both before a test makes
  // a screen whose thread draws.
  void SetUp() override {
    LoadingScreenFixture::SetUp();
    ASSERT_TRUE(cstl::Singleton<gfx::system::RenderDevice>::create(std::make_unique<platform::gpu::RecordingSystem>()));
    ASSERT_TRUE(gfx::system::RenderDevice::get()->create({1, 64, 48, 0.0f, 32, 1, 1, 0}));
    ASSERT_TRUE(gfx::system::initRenderCore());
    // The clock, work and sleep list are static and outlive a test, so each test starts them
    // afresh.
    gNow = 0;
    gWork = 0;
    std::lock_guard<std::mutex> lock(gSleepsLock);
    gSleeps.clear();
  }
  void TearDown() override {
    // The screen goes first, so its thread is no longer drawing when the render core and the
    // device are taken down.
    game::LoadingScreen::destroy();
    gfx::system::shutdownRenderCore();
    gfx::system::RenderDevice::destroy();
    LoadingScreenFixture::TearDown();
  }

  // Static, like sleep and work, because the pacing and the widget take plain function pointers.
  // The clock counts milliseconds.
  static std::uint64_t now() { return gNow.load(); }
  // Notes the requested time and moves the clock by it without really waiting. The yield lets the
  // test's thread get a turn.
  static void sleep(std::uint32_t ms) {
    {
      std::lock_guard<std::mutex> lock(gSleepsLock);
      gSleeps.push_back(ms);
    }
    gNow += ms;
    std::this_thread::yield();
  }
  // Runs on the screen's thread as the widget's onUpdate and makes each update seem to take gWork
  // milliseconds.
  static void work() { gNow += gWork.load(); }

  // Waits, at most five seconds, until the widget was advanced that often.
  void waitForUpdates(std::size_t count) {
    // The lock is held only for the check and dropped during the sleep, or the thread could never
    // advance the widget. The count is a total since the last clear, so callers wanting new
    // updates add to a count they read earlier.
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard<std::recursive_mutex> lock(renderLock());
        if (widget().updates.size() >= count) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the thread did not cycle";
  }

  // The screen's thread and the test both touch these: the numbers are atomic, and the vector
  // needs its mutex.
  static inline std::atomic<std::uint64_t> gNow{0};
  static inline std::atomic<std::uint32_t> gWork{0};
  static inline std::mutex gSleepsLock;
  static inline std::vector<std::uint32_t> gSleeps;
};

TEST_F(LoadingScreenThreadTest, CyclesKeepFortyMillisecondsAndLongOnesCountAsForty) {
  struct Case {
    std::uint32_t workMs;
    std::uint32_t sleepMs;  // after the first cycle; 0 for none
  };
  // Work of 10 leaves 40 - 10 = 30 to sleep and 25 leaves 15. Work of 100 is already past 40, so
  // no sleep is asked for.
  const Case cases[] = {{10, 30}, {25, 15}, {100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workMs);
    gWork = c.workMs;
    {
      std::lock_guard<std::mutex> lock(gSleepsLock);
      gSleeps.clear();
    }
    // Pacing and callback are set while no screen exists, so the thread has them from its first
    // cycle.
    game::LoadingScreen::setPacing({&now, &sleep});
    widget().onUpdate = &work;
    widget().updates.clear();
    writeScreen("common/lscreen.sbf", 1);
    ASSERT_TRUE(game::LoadingScreen::create());
    settle();
    waitForUpdates(6);
    game::LoadingScreen::destroy();
    // Read without the render lock, which relies on destroy having ended the thread. Even the
    // cycles with 100 ms of work must report 0.04 seconds.
    for (float seconds : widget().updates) EXPECT_FLOAT_EQ(seconds, 0.04f);
    std::lock_guard<std::mutex> lock(gSleepsLock);
    ASSERT_FALSE(gSleeps.empty());
    EXPECT_EQ(gSleeps.front(), 40u) << "the first cycle waits a whole one";
    // The first sleep is left out because no work came before it.
    std::vector<std::uint32_t> later(gSleeps.begin() + 1, gSleeps.end());
    // Compares with a list of the same length, which an empty list also passes. The check below
    // therefore asks separately that long cycles never call sleep, not even with 0.
    EXPECT_EQ(later, std::vector<std::uint32_t>(later.size(), c.sleepMs)) << ::testing::PrintToString(gSleeps);
    if (c.sleepMs == 0) {
      EXPECT_TRUE(later.empty());
    }
  }
}

TEST_F(LoadingScreenThreadTest, AHiddenScreenDrawsNothingAndTheMainRenderStepsAreHeldWhileItShows) {
  QuitApp app;
  writeScreen("common/lscreen.sbf", 1);
  ASSERT_TRUE(game::LoadingScreen::create());
  settle();
  waitForUpdates(2);
  EXPECT_TRUE(orn::renderHeld());

  screen().setVisible(false);
  std::size_t updates;
  {
    std::lock_guard<std::recursive_mutex> lock(renderLock());
    // Counted after hiding, since the thread may have finished another update just before.
    updates = widget().updates.size();
  }
  // No pacing is set in this test, so real time passes: 150 ms spans more than three 40 ms cycles,
  // enough for a stray update to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  {
    std::lock_guard<std::recursive_mutex> lock(renderLock());
    EXPECT_EQ(widget().updates.size(), updates) << "a hidden screen's thread only paces";
  }
  EXPECT_FALSE(orn::renderHeld());

  // Once the application quits, the frames the thread still makes show nothing of the screen.
  screen().setVisible(true);
  // Two updates beyond the hidden count prove that the thread took up its work again.
  waitForUpdates(updates + 2);
  app.SetQuit();
  screen().updateLoading(0.01f);
  int renders;
  {
    std::lock_guard<std::recursive_mutex> lock(renderLock());
    // Both counts are read under one lock, so they belong to the same moment.
    renders = widget().renders;
    updates = widget().updates.size();
  }
  EXPECT_GT(renders, 0);
  // Three more updates show the thread still cycling, so an unchanged render count means it drew
  // nothing, not that it stopped.
  waitForUpdates(updates + 3);
  {
    std::lock_guard<std::recursive_mutex> lock(renderLock());
    EXPECT_EQ(widget().renders, renders);
  }
}

// Under ThreadSanitizer: the main thread shows and hides the screen and lets
// its scene go and come while the thread draws.
TEST_F(LoadingScreenThreadTest, ShowingImportAndReleaseRaceTheThreadCleanly) {
  writeScreen("common/lscreen.sbf", 1);
  ASSERT_TRUE(game::LoadingScreen::create());
  settle();
  for (int round = 0; round < 6; ++round) {
    waitForUpdates(static_cast<std::size_t>(round) + 1);
    // Even rounds unload a visible screen and odd rounds a hidden one.
    screen().setVisible(round % 2 == 0);
    screen().unloadScreen();
    settle();
    EXPECT_EQ(screen().getWidget(), nullptr);
    screen().loadScreen("common/lscreen.sbf");
    settle();
    ASSERT_EQ(screen().getWidget(), &widget());
    // Shown again after an odd round, because a hidden screen's thread makes no updates and the
    // next wait would time out.
    screen().setVisible(true);
  }
  waitForUpdates(7);
  std::lock_guard<std::recursive_mutex> lock(renderLock());
  EXPECT_GT(widget().renders, 0) << "the frame renderer drew the screen";
}

}  // namespace
