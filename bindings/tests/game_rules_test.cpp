// The game flow's rules, run as the level scripts run them: modules of
// data/scripts loaded with require in a script state with the prelude.
#include <ostream>
#include <string>
#include <vector>

#include "script/tests/script_fixture.h"

namespace {

class GameRulesTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    start();
    ASSERT_TRUE(run("RaceRules = require('game.race_rules') VirusRun = require('game.virus_run')"));
  }
};

struct RaceCase {
  const char* name;
  // Lua run on `race`, built over cars a (player), b and c, 2 laps, volumes
  // v1, v2 and line (the finish line last); its answers go into `said`.
  const char* events;
  const char* said;
  const char* results;
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.name; }

class RaceRulesTest : public GameRulesTest, public testing::WithParamInterface<RaceCase> {};

TEST_P(RaceRulesTest, EventsGiveTheResultsInOrder) {
  const RaceCase& c = GetParam();
  ASSERT_TRUE(run("race = RaceRules({{name = 'a', player = true}, {name = 'b'}, {name = 'c'}}, 2, "
                  "{'v1', 'v2', 'line'}) said = {} "
                  "function enter(car, volume) said[#said + 1] = race:enterVolume(car, volume) or '-' end "
                  "function lap(car) enter(car, 'v1') enter(car, 'v2') enter(car, 'line') end"));
  ASSERT_TRUE(run(c.events)) << c.events;
  EXPECT_EQ(eval("table.concat(said, ' ')"), c.said);
  ASSERT_TRUE(run("local r = race:results() names = {} for i, e in ipairs(r) do "
                  "names[i] = e.name .. (e.finished and ('@' .. e.time) or '') end"));
  EXPECT_EQ(eval("table.concat(names, ' ')"), c.results);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RaceRulesTest,
    testing::Values(
        RaceCase{"NoOneFinished", "race:setPlace('c', 1) race:setPlace('a', 2) race:setPlace('b', 3)", "", "c a b"},
        // The line after the last lap answers the finish; the finish itself is
        // the statistics' report.
        RaceCase{"TwoLapsFinish", "lap('b') lap('b')", "- - lap - - finish", "a b c"},
        // The game's volume names come in any letter case.
        RaceCase{"VolumeNamesInAnyLetterCase",
                 "enter('c', 'V1') enter('c', 'v2') enter('c', 'Line') enter('c', nil)", "- - lap -", "a b c"},
        // The volumes count only in driving order: skipping one passes no line.
        RaceCase{"OutOfOrderVolumesCountNothing", "enter('a', 'v2') enter('a', 'line') enter('a', 'v1')",
                 "- - -", "a b c"},
        RaceCase{"TwoFinishesInOrder",
                 "lap('c') lap('a') race:finish('c', 61.5) race:finish('a', 63) race:setPlace('b', 1)",
                 "- - lap - - lap", "c@61.5 a@63 b"},
        // A second report of one finish keeps the first.
        RaceCase{"AFinishReportedTwiceCountsOnce", "race:finish('b', 10) race:finish('b', 12) race:finish('x', 1)", "",
                 "b@10 a c"},
        // A finished car's place no longer moves; unfinished ones tie by start.
        RaceCase{"PlacesAfterTheFinishStay", "race:finish('c', 5) race:setPlace('c', 3) race:setPlace('a', 2) "
                 "race:setPlace('b', 2)", "", "c@5 a b"}),
    [](const testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

TEST_F(GameRulesTest, TheRaceIsOverWhenThePlayersAreIn) {
  ASSERT_TRUE(run("race = RaceRules({{name = 'a', player = true}, {name = 'b'}}, 1, {'line'})"));
  EXPECT_EQ(eval("race:playersFinished()"), "false");
  ASSERT_TRUE(run("race:finish('b', 3)"));
  EXPECT_EQ(eval("race:playersFinished()"), "false");
  ASSERT_TRUE(run("race:finish('a', 4)"));
  EXPECT_EQ(eval("race:playersFinished() and race:allFinished()"), "true");
  // Wrong way clears with the finish.
  ASSERT_TRUE(run("race:setWrongWay('a', true)"));
  EXPECT_EQ(eval("race:car('a').wrongWay"), "false");
}

TEST_F(GameRulesTest, TheVirusRunEndsAfterItsRoundsWithTheFewestExplosionsFirst) {
  ASSERT_TRUE(run("run = VirusRun({{name = 'a', player = true}, {name = 'b'}, {name = 'c'}}, 2, 10)"));
  EXPECT_EQ(eval("run:startRound('a')"), "true");
  // Not the holder's time: nothing explodes.
  EXPECT_EQ(eval("run:bombTimeUpdate('b', 30, 'held')"), "false");
  ASSERT_TRUE(run("run:released('a') run:acquired('b')"));
  EXPECT_EQ(eval("run:bombTimeUpdate('b', 9.5, 'held')"), "false");
  EXPECT_EQ(eval("run:bombTimeUpdate('b', 10, 'held')"), "true");
  EXPECT_EQ(eval("run:exploded('b')"), "true");
  // A second explosion in one round is not a new end.
  EXPECT_EQ(eval("run:exploded('c')"), "false");
  EXPECT_EQ(eval("run:isOver()"), "false");
  EXPECT_EQ(eval("run:startRound('c')"), "true");
  // Counting down: the time left runs out.
  EXPECT_EQ(eval("run:bombTimeUpdate('c', 0.5, 'left')"), "false");
  EXPECT_EQ(eval("run:bombTimeUpdate('c', 0, 'left')"), "true");
  EXPECT_EQ(eval("run:exploded('c')"), "true");
  EXPECT_EQ(eval("run:isOver()"), "true");
  EXPECT_EQ(eval("run:startRound('a')"), "false");
  ASSERT_TRUE(run("names = {} for i, e in ipairs(run:results()) do names[i] = e.name .. e.explosions end"));
  EXPECT_EQ(eval("table.concat(names, ' ')"), "a0 b1 c1");
}

TEST_F(GameRulesTest, ResultsKeepTheBestTimeAndEarnTrophies) {
  ASSERT_TRUE(run("results = require('game.results') state = {bestTimes = {demo = 70}} "
                  "list = {{name = 'b', time = 60, finished = true}, {name = 'a', player = true, time = 65.25, "
                  "finished = true}, {name = 'c', finished = false}}"));
  EXPECT_EQ(eval("results.keepBest(state, 'demo', list)"), "true");
  EXPECT_EQ(eval("state.bestTimes.demo"), "65.25");
  EXPECT_EQ(eval("results.keepBest(state, 'demo', list)"), "false");
  EXPECT_EQ(eval("table.concat(results.lines(list, 'race'), ' / ')"), "1. b  1:00.00 / 2. a  1:05.25 / 3. c  --");
  // Second place earns the finish, not the win.
  EXPECT_EQ(eval("table.concat(results.earned(list, 'race'), ' ')"), "1");
  EXPECT_EQ(eval("table.concat(results.earned({{name = 'a', player = true, explosions = 0}}, 'virus'), ' ')"), "3");
}

}  // namespace
