// The race level's flow over two real cars: events raised on the game event
// hub as the game raises them turn into laps, places, wrong way, finishes,
// the results and the request for the menu; the virus run's bomb events end
// its rounds.
#include <string>

#include "app/game/orn/loader.h"
#include "app/orn/game_event_manager.h"
#include "bindings/tests/world_fixture.h"
#include "online/game/storage.h"

namespace bindingtest {
namespace {

class GameRaceTest : public WorldBindingTest {
 protected:
  void SetUp() override {
    WorldBindingTest::SetUp();
    ASSERT_TRUE(game::Storage::create());
    ASSERT_TRUE(orn::GameEventManager::create());
    ASSERT_TRUE(orn::LOADER::Create());
    red = carAt(0);
    blue = carAt(1);
    red->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}}}, false, false, false);
    blue->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {6, 1, 0, 1}}}, false, false, false);
    // What the game's script start runs first: logging and import.
    ASSERT_TRUE(run("main() game_code_init() flow = require('game.flow')"));
    // A failing handler reaches logMessage: the test keeps what it says.
    ASSERT_TRUE(run("errors = {} local log = logMessage function logMessage(level, text) "
                    "if level <= vel.MSG_ERROR then errors[#errors + 1] = text end log(level, text) end"));
  }
  void TearDown() override {
    lua::system::shutdown();
    orn::LOADER::Destroy();
    orn::GameEventManager::destroy();
    game::Storage::destroy();
    WorldBindingTest::TearDown();
  }

  // The race level started over the two cars in the given mode, two laps.
  void startRace(const char* mode) {
    ASSERT_TRUE(run(std::string("local s = flow.defaults() s.mode = '") + mode + "' s.laps = 2 flow.store(s) "
                    "race = require('game.race_level').start({level = 'test', cars = {'Red', 'Blue'}, "
                    "volumes = {'v1', 'line'}, menu = 'menu'})"));
  }
  std::string scriptErrors() { return eval("table.concat(errors, '\\n')"); }
  void tick(float seconds) { ASSERT_TRUE(run("race:tick(" + std::to_string(seconds) + ")")); }
  void lap(game::Vehicle* car) {
    hub().onPlayerEnterVolume(car, "v1");
    hub().onPlayerEnterVolume(car, "line");
  }
  game::Vehicle* car(const std::string& name) { return name == "Red" ? red : name == "Blue" ? blue : nullptr; }
  static orn::GameEventManager& hub() { return *orn::GameEventManager::get(); }

  game::Vehicle* red = nullptr;
  game::Vehicle* blue = nullptr;
};

TEST_F(GameRaceTest, EventsTakeTheRaceFromTheCountdownToTheResultsAndTheMenu) {
  startRace("race");
  EXPECT_EQ(eval("race.phase"), "countdown");
  EXPECT_TRUE(red->controllerLocked());
  tick(3.1f);
  EXPECT_EQ(eval("race.phase"), "racing");
  EXPECT_FALSE(red->controllerLocked());

  hub().onVehicleWrongWay(red, false);
  EXPECT_EQ(eval("race.rules:car('Red').wrongWay and race.hud.texts.WrongWay"), "HUD_WRONG_WAY|");
  hub().onVehicleRightWay(red);
  EXPECT_EQ(eval("race.rules:car('Red').wrongWay or race.hud.texts.WrongWay"), "nil");
  hub().onVehiclePlaceChanged(blue, 1);
  hub().onVehiclePlaceChanged(red, 2);
  EXPECT_EQ(eval("race.rules:car('Blue').place .. race.rules:car('Red').place"), "12");

  lap(red);
  EXPECT_EQ(eval("race.rules:car('Red').lap"), "2");
  tick(30.0f);
  lap(red);
  EXPECT_EQ(eval("race.rules:car('Red').finished and race.rules:car('Red').time"), "30");
  EXPECT_EQ(eval("race.phase"), "racing");
  // The statistics' report of a finish, as a network race or the game's own
  // statistics raise it.
  hub().onVehicleFinished(blue, 35.5f);
  EXPECT_EQ(eval("race.phase"), "results");
  EXPECT_EQ(eval("table.concat(race.state.results.lines, ' / ')"), "1. Red  0:30.00 / 2. Blue  0:35.50");

  tick(4.1f);
  EXPECT_EQ(eval("race.phase"), "leaving");
  EXPECT_FALSE(orn::LOADER::Instance()->RequestPending());
  tick(1.1f);
  ASSERT_TRUE(orn::LOADER::Instance()->RequestPending());
  EXPECT_STREQ(orn::LOADER::Instance()->RequestedMap(), "menu");
  // The menu's script reads the results the race left in the storage block.
  EXPECT_EQ(eval("flow.restore().results.lines[1] .. ' ' .. flow.restore().bestTimes.test"), "1. Red  0:30.00 30");
  // Gone from the hub: later events reach nothing.
  hub().onVehicleFinished(red, 99.0f);
  EXPECT_EQ(eval("race.rules:car('Red').time"), "30");
  EXPECT_EQ(scriptErrors(), "");
}

// Computer drivers on every car, as -autodrive leaves them: once the first
// car is in, the others have the time-out to finish, and the race then ends
// over those that cannot.
TEST_F(GameRaceTest, WithoutPlayersTheRaceEndsATimeOutAfterTheFirstFinish) {
  startRace("race");
  ASSERT_TRUE(run("for _, car in ipairs(race.cars) do car.player = false race.rules:car(car.name).player = false end"));
  tick(3.1f);
  tick(20.0f);
  lap(blue);
  lap(blue);
  EXPECT_EQ(eval("race.rules:car('Blue').finished"), "true");
  tick(29.0f);
  EXPECT_EQ(eval("race.phase"), "racing");
  tick(1.1f);
  EXPECT_EQ(eval("race.phase"), "results");
  EXPECT_EQ(eval("table.concat(race.state.results.lines, ' / ')"), "1. Blue  0:20.00 / 2. Red  --");
  EXPECT_EQ(scriptErrors(), "");
}

TEST_F(GameRaceTest, ThePlayersDriveOnPastTheTimeOut) {
  startRace("race");
  tick(3.1f);
  lap(blue);
  lap(blue);
  tick(60.0f);
  EXPECT_EQ(eval("race.phase"), "racing");
  lap(red);
  lap(red);
  EXPECT_EQ(eval("race.phase"), "results");
  EXPECT_EQ(scriptErrors(), "");
}

TEST_F(GameRaceTest, TheVirusRunsBombEventsEndItsRounds) {
  startRace("virus");
  tick(3.1f);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(eval("race.rules.round"), std::to_string(round));
    // The bomb went to a car drawn by lot; its own report named it.
    std::string holder = eval("race.rules.holder");
    game::Vehicle* bomb = car(holder);
    ASSERT_NE(bomb, nullptr) << holder;
    EXPECT_TRUE(bomb->holdsBomb());
    hub().onPlayerBombTimeUpdate(bomb, 5.0f);
    EXPECT_TRUE(bomb->holdsBomb());
    // Out of time: the script sets it off.
    hub().onPlayerBombTimeUpdate(bomb, 15.0f);
    EXPECT_FALSE(bomb->holdsBomb());
    hub().onCarExplosion(bomb);
    hub().onCarExplosionFinished(bomb);
  }
  EXPECT_EQ(eval("race.phase"), "results");
  EXPECT_EQ(eval("#race.state.results.lines"), "2");
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
}  // namespace bindingtest
