// The game-flow bindings over the game's own singletons: the loading screen
// over writer-made scenes, the common data loader, the level loader, the
// fader, and the flow functions without a level.
#include <cstring>
#include <string>

#include "app/game/orn/loader.h"
#include "app/vels/options.h"
#include "bindings/root.h"
#include "fs/async/driver_host_path.h"
#include "game/loading/common_data_loader.h"
#include "game/level/level.h"
#include "game/loading/tests/loading_screen_fixture.h"
#include "game/ports/online.h"
#include "game/render/screen_fader.h"
#include "game/script_api/game_functions.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"

namespace {

namespace ls = game::load_state;

// An online port that reports a running service and a fixed player name. The test installs it by
// pointer and so must keep it alive until it is taken out.
struct ServiceUp final : game::ports::Online {
  bool serviceRunning() const override { return true; }
  const char* personaName() const override { return "Petra"; }
};

class FlowBindingTest : public loading_test::LoadingScreenFixture {
 protected:
  // Here the script system itself is started, not just a bare state. The script folder is mounted
  // under /scripts/ before init, and the bindings go into the main state that init has made.
  void SetUp() override {
    LoadingScreenFixture::SetUp();
    auto driver = fs::async::win32::createWin32PathDriver(2, SCRIPT_DATA_DIR, false);
    ASSERT_TRUE(driver && fs::async::MountTable::get()->mount(driver, "/scripts/"));
    ASSERT_TRUE(lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize));
    orn::luawrap::registerAll(L());
  }
  // The script system goes first, so no script is left to use the singletons when they are
  // destroyed. The destroy calls run after each test, whether or not it created the object or has
  // destroyed it already.
  void TearDown() override {
    lua::system::shutdown();
    // The installed service is a local of a test body and is gone by now, so the pointer to it has
    // to be cleared, even when an ASSERT ended the test early.
    game::ports::installOnline(nullptr);
    game::ScreenFader::destroy();
    game::Level::destroy();
    game::CommonDataLoader::destroy();
    orn::LOADER::Destroy();
    LoadingScreenFixture::TearDown();
  }

  static lua::vm::State* state() { return lua::system::mainState(); }
  static lua_State* L() { return state()->luaState(); }
  // False stands for a chunk that does not compile as well as for one that raises an error; the
  // EXPECT_FALSE checks below rely on the second.
  static bool run(const std::string& code) {
    return state()->loadBuffer(code.data(), code.size(), "=test") && state()->pcall(L(), 0, 0);
  }
  // tostring makes booleans, nil and numbers comparable as text. An expression that fails gives
  // "<error>", which matches none of the expected values.
  static std::string eval(const std::string& expression) {
    std::string code = "return tostring(" + expression + ")";
    if (!state()->loadBuffer(code.data(), code.size(), "=eval") || !state()->pcall(L(), 0, 1)) return "<error>";
    std::string value = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return value;
  }
};

TEST_F(FlowBindingTest, TheLoadingScreenMovesItsLoadStateAsTheTableSays) {
  writeScreen("common/lscreen.sbf", 1);
  // Creating the screen already starts a load, which is why the state is kLoading without a call
  // to loadScreen.
  ASSERT_TRUE(game::LoadingScreen::create());
  ASSERT_TRUE(run("S = game.LoadingScreen.instance()"));
  EXPECT_EQ(screen().state(), ls::kLoading);
  EXPECT_EQ(eval("tostring(S:isIdle()) .. ' ' .. tostring(S:isProcessing())"), "false true");
  ASSERT_TRUE(run("S:unloadScreen()"));
  EXPECT_EQ(screen().state(), ls::kLoading) << "unloading while loading changes nothing";
  settle();
  EXPECT_EQ(screen().state(), ls::kLoaded);
  ASSERT_TRUE(run("S:unloadScreen()"));
  EXPECT_EQ(screen().state(), ls::kUnloading);
  settle();
  EXPECT_EQ(screen().state(), ls::kIdle);
  // The scene loader refuses a missing name: the start is recorded as failed.
  ASSERT_TRUE(run("S:loadScreen(nil)"));
  EXPECT_EQ(screen().state(), 0x201u);
  // A failed start counts as idle and not as processing, so the next loadScreen is accepted and
  // moves on to kLoading.
  EXPECT_EQ(eval("tostring(S:isIdle()) .. ' ' .. tostring(S:isProcessing())"), "true false");
  ASSERT_TRUE(run("S:loadScreen('common/lscreen.sbf')"));
  EXPECT_EQ(screen().state(), ls::kLoading);
  settle();
  EXPECT_EQ(screen().state(), ls::kLoaded);
  ASSERT_TRUE(run("S:setVisible(false)"));
  EXPECT_FALSE(screen().isVisible());
  // The test's widget port is not the widget system's: no widget.gui handle.
  EXPECT_EQ(eval("S:getWidget()"), "nil");
}

TEST_F(FlowBindingTest, AHandleOfAGoneSingletonIsAScriptErrorAndInstanceIsNil) {
  writeScreen("common/lscreen.sbf", 1);
  ASSERT_TRUE(game::LoadingScreen::create());
  ASSERT_TRUE(game::CommonDataLoader::create());
  // The script keeps both handles while the program destroys the objects behind them.
  ASSERT_TRUE(run("S = game.LoadingScreen.instance() C = game.CommonDataLoader.instance()"));
  game::LoadingScreen::destroy();
  game::CommonDataLoader::destroy();
  EXPECT_EQ(eval("game.LoadingScreen.instance()"), "nil");
  EXPECT_EQ(eval("game.CommonDataLoader.instance()"), "nil");
  // The loader, the pictogram and the level were not created in this test, so their getters answer
  // nil as well.
  EXPECT_EQ(eval("orn.LOADER.Instance()"), "nil");
  EXPECT_EQ(eval("game.Pictogram.instance()"), "nil");
  EXPECT_EQ(eval("game.getGameMode()"), "nil");
  // The old handle must be recognised as dead and raise an error instead of reaching freed memory.
  EXPECT_FALSE(run("S:isIdle()"));
  EXPECT_FALSE(run("C:isIdle()"));
}

TEST_F(FlowBindingTest, TheCommonDataLoaderAnswersAndLoadsThroughItsSlots) {
  writeScreen("common/car.sbf", 0);
  ASSERT_TRUE(game::CommonDataLoader::create());
  game::CommonDataLoader& loader = *game::CommonDataLoader::get();
  ASSERT_TRUE(run("C = game.CommonDataLoader.instance()"));
  EXPECT_EQ(eval("tostring(C:isIdle()) .. ' ' .. tostring(C:isProcessing())"), "true false");
  // loadNow returns once the data is there, so slot 0 is already kLoaded without an update.
  EXPECT_EQ(eval("C:loadNow('common/car.sbf')"), "true");
  EXPECT_EQ(loader.slotState(0), ls::kLoaded);
  EXPECT_EQ(eval("game.isSbfAlreadyLoaded('common/car.sbf')"), "true");
  ASSERT_TRUE(run("C:unload('common/car.sbf')"));
  EXPECT_EQ(loader.slotState(0), ls::kUnloading);
  EXPECT_EQ(eval("C:isProcessing()"), "true");
  // Slot 0 is still unloading the same file, so the new load takes slot 1 and does not wait for
  // it.
  ASSERT_TRUE(run("C:load('common/car.sbf')"));
  EXPECT_EQ(loader.slotState(1), ls::kLoading);
  ASSERT_TRUE(run("C:unloadAll()"));
  // At most 500 steps of 0.01, so a slot that never settles fails the check below instead of
  // looping for ever.
  for (int i = 0; i < 500 && loader.isProcessing(); ++i) loader.update(0.01f);
  EXPECT_EQ(eval("C:isIdle()"), "true");
}

TEST_F(FlowBindingTest, LoadMapRequestsTheMapThroughTheLoader) {
  ASSERT_TRUE(orn::LOADER::Create());
  EXPECT_EQ(eval("orn.LOADER.Instance():LoadMap('forest')"), "true");
  EXPECT_TRUE(orn::LOADER::Instance()->RequestPending());
  EXPECT_STREQ(orn::LOADER::Instance()->RequestedMap(), "forest");
  // One request at a time.
  EXPECT_EQ(eval("orn.LOADER:Instance():LoadMap('harbour')"), "false");
  EXPECT_STREQ(orn::LOADER::Instance()->RequestedMap(), "forest");
}

TEST_F(FlowBindingTest, TheGameModeIsTheLevels) {
  // The registry is made before the level and destroyed after it.
  ASSERT_TRUE(vels::createRegistry());
  ASSERT_TRUE(game::Level::create());
  game::GameMode& mode = *game::getGameMode();
  // The address is just a marker that is not null, so that the assignment of nil to screen 1 can
  // be seen.
  mode.screenPlayer[1] = reinterpret_cast<game::Vehicle*>(&mode);
  ASSERT_TRUE(run("M = game.getGameMode() M:setCurrentMode(1.9) M:assignPlayerToScreen(nil, 1)"));
  EXPECT_EQ(mode.currentMode, game::GameMode::kSplitScreen);
  EXPECT_EQ(mode.screenPlayer[1], nullptr);
  mode.cameraOverride = true;
  ASSERT_TRUE(run("M:clear()"));
  EXPECT_FALSE(mode.cameraOverride);
  game::Level::destroy();
  // M refers to a record that belongs to the level, so the handle dies with the level, not when
  // the script lets go of it.
  EXPECT_FALSE(run("M:clear()")) << "the level's record went with it";
  vels::destroyRegistry();
}

TEST_F(FlowBindingTest, TheFaderTakesTheModeTruncated) {
  ASSERT_TRUE(game::ScreenFader::create());
  game::ScreenFader& fader = *game::ScreenFader::get();
  // 1.7 is cut to mode 1. fadeIn sets the direction to -1 and fadeOut to +1.
  ASSERT_TRUE(run("fader.fadeIn(1.7)"));
  EXPECT_EQ(fader.mode, 1);
  EXPECT_EQ(fader.direction, -1.0f);
  ASSERT_TRUE(run("fader.fadeOut()"));
  EXPECT_EQ(fader.direction, 1.0f);
  // Through the namespace's getter once the raw field is gone.
  ASSERT_TRUE(run("fader.fadeIn = nil fader.fadeIn(0)"));
  EXPECT_EQ(fader.mode, 0);
  game::ScreenFader::destroy();
  // With no fader the two functions do nothing, and a script may still call them without an error.
  EXPECT_TRUE(run("fader.fadeIn(1) fader.fadeOut()"));
}

TEST_F(FlowBindingTest, TheFlowFunctionsAnswerWithoutALevel) {
  struct Case {
    const char* expression;
    const char* value;
  };
  // Without a level, a setting or a service the queries give a plain default such as 0, false or
  // nil. The last row shows that getGameMode is stored in the table itself.
  const Case cases[] = {
      {"game.scoresServer()", "0"},
      {"game.getSelectedRegion()", "eu"},
      {"game.getResolution(0)", "nil"},
      {"game.getResolution(-1)", "nil"},
      {"game.getSetting('NoSuchSetting')", "0"},
      {"game.isSystemMenuOpen()", "false"},
      {"game.isSbfAlreadyLoaded(nil)", "false"},
      {"game.getCurFrameGameElapsed()", "0"},
      {"game.steamConnected()", "false"},
      {"type(rawget(game, 'getGameMode'))", "function"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  // The calls share one chunk, which stops at the first error, so the check passes just when every
  // one of them returns quietly.
  EXPECT_TRUE(run("game.startVirusRunGame() game.finishVirusRunGame() game.readyToRestartVirusRun()"
                  " game.allAreReadyToRestartVirusRun() game.selectPlayerVehicle(nil) game.setRenderScale(0.5)"
                  " game.setForceScreenBlur(true) game.playAnimCamera(2) game.fastReloadMap()"
                  " game.updateGraphicSettings(0, 1, 2, 3, 4, 5, 6, 7) game.showTrophyUnlocking(3, 'x')"));
}

TEST_F(FlowBindingTest, TheServiceAnswersWhetherItRunsAndThePlayersName) {
  ServiceUp service;
  game::ports::installOnline(&service);
  EXPECT_EQ(eval("game.steamConnected()"), "true");
  ASSERT_TRUE(run("N = game.getPlayerName() M = game.getPlayerName()"));
  // Two calls give two distinct WideText objects, so the text held in N is not the object behind
  // M.
  EXPECT_EQ(eval("getmetatable(N) == widget.gui.WideText and N ~= M"), "true");
  // Taken out before service leaves its scope; the next query must again answer that nothing runs.
  game::ports::installOnline(nullptr);
  EXPECT_EQ(eval("game.steamConnected()"), "false");
}

}  // namespace
