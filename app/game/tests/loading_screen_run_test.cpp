// The game in this process on the demo data: the loading screen shows from
// the start-up through the first level's load, its own thread drawing while
// the main thread draws nothing; the level's script hides it, and the main
// loop draws again. The flow shows it again for the next level.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/game/orn/loader.h"
#include "app/game/tests/in_process_game.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/start/application.h"
#include "game/level/level.h"
#include "game/loading/loading_screen.h"
#include "game/render/pictogram.h"
#include "vehicle/vehicle_importer.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"

namespace {

using gametest::kFrame;
using gametest::kMaxLoadFrames;

// The frames ended by the main thread and by any other (the loading screen's).
class FrameCounter : public ornp::HDL_END_FRAME {
 public:
  FrameCounter() : ornp::HDL_END_FRAME(ornp::getEndFrameCollection()) {}
  void OnEndFrame() override {
    if (std::this_thread::get_id() == main_)
      ++mainFrames;
    else
      ++otherFrames;
  }
  std::atomic<int> mainFrames{0};
  std::atomic<int> otherFrames{0};

 private:
  std::thread::id main_ = std::this_thread::get_id();
};

constexpr int kDrawnFrames = 10;
// A loading screen's cycle is 40 ms: a few hundred of them are far more
// than one frame needs.
constexpr auto kThreadFrameWait = std::chrono::seconds(20);

bool screenShows() { return game::LoadingScreen::exists() && game::LoadingScreen::get()->isVisible(); }

// Without a tick the level loader stands still: the loading screen's thread
// alone draws meanwhile, as it does through a long load step.
bool waitForAThreadFrame(const FrameCounter& counter) {
  auto deadline = std::chrono::steady_clock::now() + kThreadFrameWait;
  while (counter.otherFrames.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return counter.otherFrames.load() > 0;
}

// Ticks until the loading screen's own scene is in and its widget made, the
// main thread drawing nothing meanwhile.
void tickUntilTheScreenHasItsWidget(orn::APPLICATION& app, const FrameCounter& counter) {
  game::LoadingScreen* screen = game::LoadingScreen::get();
  for (int frame = 0; frame < kMaxLoadFrames && !screen->getWidget() && !screen->isIdle(); ++frame) app.Tick(kFrame);
  ASSERT_NE(screen->getWidget(), nullptr) << "the \"Sign\" widget of /common/lscreen.sbf";
  EXPECT_TRUE(screenShows());
  EXPECT_EQ(counter.mainFrames.load(), 0);
}

// Ticks through a load until the loader has taken the request, the level
// runs and the loader is idle again. Until the loaded level runs (its script
// hides the screen) the loading screen shows and the main thread draws
// nothing.
void tickThroughTheLoad(orn::APPLICATION& app, const FrameCounter& counter) {
  game::Level* level = game::Level::get();
  orn::LOADER* loader = orn::LOADER::Instance();
  const int drawn = counter.mainFrames.load();
  bool started = false, unloaded = false;
  int frames = 0;
  for (; frames < kMaxLoadFrames && !app.QuitRequested(); ++frames) {
    started = started || loader->State() != gprj::LOADER::kIdle;
    unloaded = unloaded || !level->isRunning();
    bool runs = unloaded && level->isRunning();
    if (started && runs && loader->State() == gprj::LOADER::kIdle && !loader->RequestPending() &&
        app.IdleCount() == 0)
      break;
    if (!runs) {
      EXPECT_TRUE(screenShows()) << "frame " << frames;
      EXPECT_EQ(counter.mainFrames.load(), drawn) << "frame " << frames;
    }
    app.Tick(kFrame);
  }
  ASSERT_TRUE(started && unloaded && level->isRunning()) << "after " << frames << " frames";
}

// Once hidden, the main loop draws each frame and the thread draws no more.
void expectTheMainLoopDraws(orn::APPLICATION& app, FrameCounter& counter) {
  EXPECT_FALSE(screenShows());
  int threadFrames = counter.otherFrames.load();
  int before = counter.mainFrames.load();
  for (int frame = 0; frame < kDrawnFrames; ++frame) app.Tick(kFrame);
  EXPECT_EQ(counter.mainFrames.load() - before, kDrawnFrames);
  EXPECT_EQ(counter.otherFrames.load(), threadFrames);
}

bool runScript(const char* text) {
  lua::vm::State* state = lua::system::mainState();
  return state && state->loadBuffer(text, std::strlen(text), "=test") && state->pcall(state->luaState(), 0, 0);
}

class LoadingScreenRunTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LoadingScreenRunTest, ShowsThroughTheLoadAndTheLevelHidesIt) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  std::string program = std::string("loading_screen_") + GetParam();
  std::string options = testing::TempDir() + program + "_options";
  std::filesystem::create_directories(options);
  orn::APPLICATION app;
  ASSERT_TRUE(app.Init((program + " -dev -map " + GetParam() + " -ini " + options).c_str()));
  ASSERT_TRUE(game::LoadingScreen::exists());
  EXPECT_TRUE(screenShows());
  // Made with the other display singletons, over the level's picture workspace.
  EXPECT_TRUE(game::Pictogram::exists());
  FrameCounter counter;
  ASSERT_NO_FATAL_FAILURE(tickUntilTheScreenHasItsWidget(app, counter));
  EXPECT_TRUE(waitForAThreadFrame(counter));
  EXPECT_EQ(counter.mainFrames.load(), 0);
  ASSERT_NO_FATAL_FAILURE(tickThroughTheLoad(app, counter));
  expectTheMainLoopDraws(app, counter);
  app.Shutdown();
  EXPECT_FALSE(game::LoadingScreen::exists());
}

INSTANTIATE_TEST_SUITE_P(Levels, LoadingScreenRunTest, ::testing::Values("menu", "demo"));

// From the menu to the race: the flow shows the loading screen with its
// request, the race's script hides it again.
TEST(LoadingScreenFlowTest, TheFlowShowsItForTheNextLevel) {
  orn::APPLICATION app;
  ASSERT_NO_FATAL_FAILURE(gametest::startOnMap(app, "loading_screen_flow", "menu"));
  FrameCounter counter;
  expectTheMainLoopDraws(app, counter);
  ASSERT_TRUE(runScript("local flow = require('game.flow') assert(flow.goTo(flow.restore(), 'demo'))"));
  EXPECT_TRUE(screenShows());
  ASSERT_NO_FATAL_FAILURE(tickThroughTheLoad(app, counter));
  EXPECT_NE(game::VehicleImporter::getVehicle("player"), nullptr) << "the race level is in";
  expectTheMainLoopDraws(app, counter);
  app.Shutdown();
}

}  // namespace
