// The game flow's state across the script restart of a level load: pickled
// into the storage block by one state, read back by the next.
#include <cstring>
#include <string>

#include "app/orn/game_event_manager.h"
#include "app/vel/application.h"
#include "bindings/root.h"
#include "online/game/storage.h"
#include "script/tests/script_fixture.h"

namespace {

class GameFlowTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(game::Storage::create());
    ASSERT_TRUE(orn::GameEventManager::create());
    restart();
  }
  void TearDown() override {
    ScriptTest::TearDown();
    orn::GameEventManager::destroy();
    game::Storage::destroy();
  }
  // A fresh script state with every binding, as each level load gives.
  void restart() {
    lua::system::shutdown();
    start();
    orn::luawrap::initScripts(state());
    ASSERT_TRUE(run("flow = require('game.flow')"));
  }
};

TEST_F(GameFlowTest, TheStateSurvivesTheRestartOfALevelLoad) {
  ASSERT_TRUE(run("local s = flow.defaults() s.mode = flow.MODE_VIRUS s.car = 'red' s.laps = 5 "
                  "s.bestTimes.demo = 61.5 s.volumes.music = 0.25 "
                  "s.results = {mode = 'race', lines = {'1. a', '2. b'}} assert(flow.store(s))"));
  restart();
  ASSERT_TRUE(run("s = flow.restore()"));
  EXPECT_EQ(eval("s.mode .. ' ' .. s.car .. ' ' .. s.laps"), "virus red 5");
  EXPECT_EQ(eval("s.bestTimes.demo .. ' ' .. s.volumes.music .. ' ' .. s.volumes.sfx"), "61.5 0.25 1");
  EXPECT_EQ(eval("table.concat(s.results.lines, ' / ')"), "1. a / 2. b");
}

TEST_F(GameFlowTest, AClearedOrForeignBlockGivesTheDefaults) {
  ASSERT_TRUE(run("assert(flow.store(flow.defaults()))"));
  game::Storage::get()->clear();
  restart();
  EXPECT_EQ(eval("flow.restore().mode .. ' ' .. flow.restore().laps"), "race 3");
  // Bytes another writer left: a pickle of another table, then plain junk.
  ASSERT_TRUE(run("local w = CompactBinaryDataWriter(game.Storage.instance():memory()) "
                  "Saver({kind = 'other', laps = 9}):dump(w)"));
  EXPECT_EQ(eval("flow.restore().laps"), "3");
  std::memset(game::Storage::get()->memory(), 0x7f, game::Storage::kSize);
  EXPECT_EQ(eval("flow.restore().laps"), "3");
}

TEST_F(GameFlowTest, AStateTooBigForTheBlockIsReportedAndLeavesItCleared) {
  captureLogMessage();
  ASSERT_TRUE(run("local s = flow.defaults() s.car = string.rep('x', 20000) ok = flow.store(s)"));
  EXPECT_EQ(eval("ok"), "false");
  EXPECT_NE(eval("logged[1].text").find("does not fit the storage block"), std::string::npos);
  EXPECT_EQ(eval("flow.restore().car"), "");
}

// "-autodrive" anywhere on the command line makes the run headless; the answer
// holds for every frame of the level.
TEST_F(GameFlowTest, TheCommandLineTellsAHeadlessRun) {
  struct Case {
    const char* line;
    const char* autodrive;
  };
  const Case cases[] = {
      {"game", "false"},
      {"game -autodrive", "true"},
      {"game -dev -autodrive -map demo", "true"},
      {"game -autodriven", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    vel::APPLICATION app;
    app.SetupInit(c.line);
    restart();
    EXPECT_EQ(eval("flow.autodrive()"), c.autodrive);
    EXPECT_EQ(eval("flow.autodrive()"), c.autodrive);
    app.SetupRelease();
  }
}

// "-laps" and "-timelimit" of a race started from the command line: a value
// out of range is reported once and the default stands.
TEST_F(GameFlowTest, TheCommandLineSetsTheLapsAndTheHeadlessTimeLimit) {
  struct Case {
    const char* line;
    const char* laps;
    const char* limit;
    const char* warned;  // how many warnings
  };
  const Case cases[] = {
      {"game", "3", "300", "0"},
      {"game -laps 1 -timelimit 90", "1", "90", "0"},
      {"game -laps 99 -timelimit 0.5", "99", "0.5", "0"},
      {"game -laps 0 -timelimit 0", "3", "300", "2"},
      {"game -laps 100 -timelimit -4", "3", "300", "2"},
      {"game -laps 2.5 -timelimit inf", "3", "300", "2"},
      {"game -laps x -timelimit nan", "3", "300", "2"},
      {"game -laps inf -timelimit soon", "3", "300", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    vel::APPLICATION app;
    app.SetupInit(c.line);
    restart();
    captureLogMessage();
    EXPECT_EQ(eval("flow.defaults().laps"), c.laps);
    EXPECT_EQ(eval("flow.restore().laps"), c.laps);
    EXPECT_EQ(eval("flow.autodriveTimeLimit()"), c.limit);
    EXPECT_EQ(eval("#logged"), c.warned);
    app.SetupRelease();
  }
}

TEST_F(GameFlowTest, AHandlerThatFailsIsReportedAndHearsTheNextEvent) {
  captureLogMessage();
  ASSERT_TRUE(run("local Listener = require('game.listener') local H = class(Listener) heard = 0 "
                  "function H:onDeviceLost() heard = heard + 1 if heard == 1 then error('broken handler') end end "
                  "h = H() h:listen()"));
  orn::GameEventManager::get()->onDeviceLost();
  orn::GameEventManager::get()->onDeviceLost();
  EXPECT_EQ(eval("heard"), "2");
  EXPECT_NE(eval("logged[1] and logged[1].text").find("broken handler"), std::string::npos);
  // Stopped, it hears nothing more.
  ASSERT_TRUE(run("h:stop()"));
  orn::GameEventManager::get()->onDeviceLost();
  EXPECT_EQ(eval("heard"), "2");
}

}  // namespace
