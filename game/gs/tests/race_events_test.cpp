// The race over the network, the virus-run report and the respawn points.
#include <gtest/gtest.h>

#include <functional>

#include "game/gs/tests/race_fixture.h"

namespace racetest {
namespace {

using RaceEventsTest = RaceFixture;
using game::ports::kClient;
using game::ports::kNoNetworkGame;
using game::ports::kServer;

// The first field marks a message from the server, the second names the sending machine. Player 7
// sits on machine 2 in the table filled below, so kMachine2 is that player's rightful sender and
// kMachine3 a wrong one.
constexpr gs::NetSender kServerLink{true, 0};
constexpr gs::NetSender kMachine2{false, 2};
constexpr gs::NetSender kMachine3{false, 3};

// Floats go through std::to_string, which prints six decimals, so a distance of 55 reads
// "55.000000" in the expected texts.
std::string blockText(const gs::VehicleStat& s) {
  return "distance " + std::to_string(s.drivenDistance) + " place " + std::to_string(s.place) + " laps " +
         std::to_string(s.completedLaps) + " lap " + std::to_string(s.lap);
}

// Each case makes one net call on a freshly loaded race and compares all it caused as text: hub
// events, then orders to the vehicles, then the car's figures if they changed. An empty list means
// the call was dropped. Race calls are let through on an active client hearing from the server,
// the camera and restart calls on the server from the player's own machine.
TEST_F(RaceEventsTest, RemoteCallsActOnlyInTheirSessionFromTheirSender) {
  using Call = std::function<void(gs::GameStatImporter&, const gs::NetSender&, std::uint32_t)>;
  const Call distance = [](auto& g, auto& f, auto p) { g.applyNetDistance(f, p, 55.0f); };
  const Call place = [](auto& g, auto& f, auto p) { g.applyNetPlace(f, p, 3); };
  const Call lap = [](auto& g, auto& f, auto p) { g.applyNetLap(f, p, 2, 4); };
  const Call finished = [](auto& g, auto& f, auto p) { g.applyNetFinished(f, p, 12.5f); };
  const Call wrong = [](auto& g, auto& f, auto p) { g.applyNetWrongWay(f, p); };
  const Call right = [](auto& g, auto& f, auto p) { g.applyNetRightWay(f, p); };
  const Call acquired = [](auto& g, auto& f, auto p) { g.applyNetAcquiredBomb(f, p); };
  const Call released = [](auto& g, auto& f, auto p) { g.applyNetReleasedBomb(f, p); };
  const Call exploded = [](auto& g, auto& f, auto p) { g.applyNetExploded(f, p); };
  const Call virus = [](auto& g, auto& f, auto p) { g.applyNetVirusStats(f, p, 5, 2.5f); };
  const Call camera = [](auto& g, auto& f, auto p) { g.applyNetAnimCameraFinished(f, p); };
  const Call ready = [](auto& g, auto& f, auto p) { g.applyNetReadyToRestart(f, p); };
  // A new block reads distance 0, place 1, laps 0, lap 1; the loop adds the car's block to the
  // effects only when it differs from this.
  const std::string unchanged = blockText(gs::VehicleStat{});
  struct Case {
    const char* what;
    Call call;
    int mode;
    bool active;
    gs::NetSender from;
    std::vector<std::string> effects;
    // Player 7 drives the only car. One case passes 8, which has a machine in the table but no
    // car, so nothing may happen.
    std::uint32_t player = 7;
  } cases[] = {
      {"distance", distance, kClient, true, kServerLink, {"distance 55.000000 place 1 laps 0 lap 1"}},
      {"distance while inactive", distance, kClient, false, kServerLink, {}},
      {"distance from a client", distance, kServer, true, kMachine2, {}},
      {"distance outside a session", distance, kNoNetworkGame, true, kServerLink, {}},
      {"place", place, kClient, true, kServerLink, {"place p 3", "distance 0.000000 place 3 laps 0 lap 1"}},
      {"lap", lap, kClient, true, kServerLink, {"distance 0.000000 place 1 laps 2 lap 4"}},
      {"lap from a client", lap, kClient, true, kMachine2, {}},
      {"finish", finished, kClient, true, kServerLink, {"finished p 12.500000"}},
      {"finish on the server", finished, kServer, true, kServerLink, {}},
      {"wrong way", wrong, kClient, true, kServerLink, {"wrongway p 0"}},
      {"wrong way on the server", wrong, kServer, true, kServerLink, {}},
      {"wrong way while inactive", wrong, kClient, false, kServerLink, {}},
      {"wrong way from a client", wrong, kClient, true, kMachine2, {}},
      {"wrong way of an unknown player", wrong, kClient, true, kServerLink, {}, 8},
      {"right way", right, kClient, true, kServerLink, {"rightway p"}},
      {"bomb acquired", acquired, kClient, true, kServerLink, {"acquire p"}},
      {"bomb released", released, kClient, true, kServerLink, {"release p"}},
      {"exploded", exploded, kClient, true, kServerLink, {"explode p"}},
      {"exploded on the server", exploded, kServer, true, kServerLink, {}},
      {"virus figures", virus, kClient, true, kServerLink, {"virus p 5 2.500000"}},
      {"camera finished", camera, kServer, false, kMachine2, {"animcamera p"}},
      {"camera finished for another machine's player", camera, kServer, true, kMachine3, {}},
      {"camera finished on a client", camera, kClient, true, kServerLink, {}},
      {"ready to restart", ready, kServer, true, kMachine2, {"ready p", "release p"}},
      {"ready to restart for another machine's player", ready, kServer, true, kMachine3, {}},
      {"ready to restart on a client", ready, kClient, true, kServerLink, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handle.reset();
    // Only the port's list is emptied. The fixture goes on owning the old cars, so a new car
    // cannot get the address of an earlier one and be taken for it.
    vehicles.cars.clear();
    startRace();
    Car& car = addCar("p");
    car.kind = game::ports::kNetGhostController;
    car.player = 7;
    network.machines = {{7, 2}, {8, 3}};
    // A forced pass while still offline gives the car its block without sending anything. It comes
    // before the logs are cleared, so its own traces do not mix with those of the call.
    stats().update(0, true);
    network.mode = c.mode;
    network.active = c.active;
    events.log.clear();
    vehicles.log.clear();
    c.call(stats(), c.from, c.player);
    std::vector<std::string> effects = events.log;
    effects.insert(effects.end(), vehicles.log.begin(), vehicles.log.end());
    if (blockText(stat(car)) != unchanged) effects.push_back(blockText(stat(car)));
    EXPECT_EQ(effects, c.effects);
    network.mode = kNoNetworkGame;
  }
}

TEST_F(RaceEventsTest, TheServerSendsPlacesLapsFinishesAndReportsToTheClients) {
  // A checkpoint at 18 alone: a respawn ahead from the start lands behind the line.
  race.checkpointEvery = 18;
  startRace();
  network.mode = kServer;
  network.active = true;
  Car& p = addCar("p");
  p.kind = game::ports::kNetGhostController;
  p.player = 7;
  Car& q = addCar("q");
  q.kind = game::ports::kNetPlayerController;
  q.player = 9;
  Car& ai = addCar("ai");
  placeAt(p, 0);
  placeAt(q, 0);
  placeAt(ai, 0);
  stats().update(0, true);
  // All three cars stand at entry 0, so nobody is strictly ahead and each has place 1. The AI car
  // has no player; its id 0xFFFFFFFF prints as 4294967295.
  EXPECT_EQ(network.sent, (std::vector<std::string>{"place 7 1", "place 9 1", "place 4294967295 1"}))
      << "forced: every car";
  network.sent.clear();
  // 0.11 s is above the tenth of a second between passes, so one runs unforced. With q 20 units
  // on, p and ai each have one car ahead and get place 2; q keeps place 1 and is not sent.
  drive(q, {1}, 0.11f);
  EXPECT_EQ(network.sent, (std::vector<std::string>{"place 7 2", "place 4294967295 2"}));
  EXPECT_EQ(stat(p).place, 2);
  network.sent.clear();
  stats().update(0.01f, false);
  EXPECT_TRUE(network.sent.empty()) << "no place changed";

  // A car put back behind the line at the start has laps below 0: it sends 0.
  math::Matrix44 m{};
  // False as the third argument seeks a point ahead instead of one from the car's history; true as
  // the fourth commits the move to the car's figures.
  ASSERT_TRUE(stats().findRespawnPoint(p.vehicle(), &m, false, true));
  ASSERT_EQ(stat(p).completedLaps, -1);
  network.sent.clear();
  // The message carries laps and lap as unsigned bytes, so -1 laps goes out as 0; the lap number
  // itself rises from 1 to 2.
  stats().onLapChangedFromScript(p.vehicle());
  stats().onVehicleFinished(q.vehicle(), 61.5f);
  EXPECT_EQ(network.sent, (std::vector<std::string>{"lap 7 0 2", "finished 9 61.500000"}));
  EXPECT_EQ(stats().getCurrentLap(p.vehicle()), 2);
  EXPECT_EQ(events.log.back(), "finished q 61.500000");

  // Wrong-way reports go to the car's own client.
  network.sent.clear();
  stats().onVehicleEnterVolume(q.vehicle(), "lap_c");
  EXPECT_EQ(network.sent, (std::vector<std::string>{"wrongway 9"}));
}

// On a client the passes still match the car to an entry, but distance, times, laps and places are
// left to the server's messages.
TEST_F(RaceEventsTest, AClientTakesPlacesFromTheServerAndCountsNothing) {
  startRace();
  network.mode = kClient;
  network.active = true;
  Car& p = addCar("p");
  p.kind = game::ports::kNetGhostController;
  p.player = 7;
  drive(p, {0, 1, 2}, 0.11f);
  EXPECT_TRUE(network.sent.empty());
  EXPECT_EQ(stat(p).currentEntry, 2) << "still followed, for its respawn points";
  EXPECT_FLOAT_EQ(stat(p).drivenDistance, 0.0f);
  EXPECT_FLOAT_EQ(stat(p).rightWayTime, 0.0f);
  stats().applyNetPlace(kServerLink, 7, 5);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(p.vehicle()), 5);
  stats().onLapChangedFromScript(p.vehicle());
  stats().onVehicleFinished(p.vehicle(), 3.0f);
  EXPECT_EQ(stat(p).lap, 1);
  EXPECT_EQ(events.log, (std::vector<std::string>{"place p 5"}));
  stats().onVehicleEnterVolume(p.vehicle(), "lap_c");
  EXPECT_TRUE(stat(p).reversedLapVolume);
  EXPECT_EQ(events.log.size(), 1u) << "the server reports the wrong way";
}

// The report clock runs to a second: 0.5 s gives nothing, 0.5 + 0.6 = 1.1 s gives one report, and
// the next 0.5 s counts from zero again. The car q carries the bomb and is left out.
TEST_F(RaceEventsTest, AVirusRunIsReportedOnceASecondForCarsWithoutTheBomb) {
  startRace();
  network.mode = kServer;
  // Network time is in microseconds and the run's start in seconds: 12 500 000 is 12.5 s, and less
  // the start at 10 s that gives the 2.5 in the report.
  network.time = 12'500'000;
  // Held at the start: no progress reports in the way.
  addCar("p").held = true;
  Car& q = addCar("q");
  q.held = true;
  q.bomb = true;
  // The player id in the virus message is looked up by the car's name; neither car has an id of
  // its own set.
  network.ids = {{"p", 7}, {"q", 8}};
  stats().update(2.0f, false);
  EXPECT_TRUE(events.log.empty()) << "no virus run";
  game::setVirusRunStartTime(10.0f);
  stats().update(0.5f, false);
  EXPECT_TRUE(events.log.empty());
  stats().update(0.6f, false);
  EXPECT_EQ(events.log, (std::vector<std::string>{"virus p 0 2.500000"}));
  EXPECT_EQ(network.sent, (std::vector<std::string>{"virus 7 0 2.500000"}));
  stats().update(0.5f, false);
  EXPECT_EQ(events.log.size(), 1u) << "the clock starts again";
  stats().reportVirusStats(0.0f, true);
  EXPECT_EQ(events.log.size(), 2u);
  network.mode = kClient;
  stats().update(5.0f, false);
  EXPECT_EQ(events.log.size(), 2u) << "only the server reports";
}

// A client passes the request to the server, the server raises the event itself, and outside a
// network game neither happens. The bomb is released in all three.
TEST_F(RaceEventsTest, ReadyToRestartGoesToTheServerAndReleasesTheBomb) {
  startRace();
  Car& p = addCar("p");
  network.ids = {{"p", 7}};
  struct Case {
    int mode;
    std::vector<std::string> sent, events;
  } cases[] = {
      {kClient, {"ready 7"}, {}},
      {kServer, {}, {"ready p"}},
      {kNoNetworkGame, {}, {}},
  };
  for (const Case& c : cases) {
    network.mode = c.mode;
    network.sent.clear();
    events.log.clear();
    vehicles.log.clear();
    stats().readyToRestart(p.vehicle());
    EXPECT_EQ(network.sent, c.sent) << c.mode;
    EXPECT_EQ(events.log, c.events) << c.mode;
    EXPECT_EQ(vehicles.log, (std::vector<std::string>{"release p"})) << c.mode;
  }
}

math::Vector4 positionOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0}; }

TEST_F(RaceEventsTest, ARespawnFromHistoryAfterANewLapIsTheFirstEntryRaised) {
  startRace();
  Car& car = addCar("a");
  math::Matrix44 m{};
  // The 7 is a marker: a refused search must not write to the matrix.
  m.m[0][0] = 7;
  EXPECT_FALSE(stats().findRespawnPoint(car.vehicle(), &m, true, false)) << "not followed";
  EXPECT_FLOAT_EQ(m.m[0][0], 7.0f) << "the placement is left as it was";
  std::vector<int> lap;
  for (int e = 0; e < 20; ++e) lap.push_back(e);
  drive(car, lap);
  stats().onAllLapVolumesPassed(car.vehicle());
  drive(car, {0, 1, 2, 3});
  ASSERT_EQ(stat(car).completedLaps, 1);
  ASSERT_TRUE(stats().findRespawnPoint(car.vehicle(), &m, true, false));
  math::Vector4 at = positionOf(m);
  EXPECT_FLOAT_EQ(at.x, 0.0f);
  EXPECT_FLOAT_EQ(at.y, 1.0f);
  EXPECT_FLOAT_EQ(at.z, 0.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
  // Row 2 is the facing axis. From entry 0 the next one lies along +x, so its x is 1.
  EXPECT_FLOAT_EQ(m.m[2][0], 1.0f) << "facing the next entry";
  EXPECT_EQ(stat(car).currentEntry, 3) << "without commit nothing moves";

  stats().setActive(false);
  EXPECT_FALSE(stats().findRespawnPoint(car.vehicle(), &m, true, false));
}

// Checkpoints are counted from the first one after the car, on over the line. Every entry, from 3:
// the thirteenth is 16. From 10: 11 to 19 are nine, then 0 to 3 make thirteen. Every second, from
// 3: 4 to 18 are eight, then 0 and 2 end the round. Every fifth, from 3: 5, 10, 15 and last 0.
TEST_F(RaceEventsTest, ARespawnAheadIsTheThirteenthCheckpointOrTheLastOfTheRound) {
  struct Case {
    std::uint32_t every;
    int at, expected;
  } cases[] = {
      {1, 3, 16},
      {1, 10, 3},  // round the end
      {2, 3, 2},   // ten checkpoints: the last lies behind the car
      {5, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "every " << c.every << " from " << c.at);
    handle.reset();
    vehicles.cars.clear();
    race.checkpointEvery = c.every;
    startRace();
    Car& car = addCar("a");
    std::vector<int> entries;
    for (int e = 0; e <= c.at; ++e) entries.push_back(e);
    drive(car, entries);
    math::Matrix44 m{};
    ASSERT_TRUE(stats().findRespawnPoint(car.vehicle(), &m, false, false));
    math::Vector4 want = squareLap()[static_cast<std::size_t>(c.expected)];
    math::Vector4 at = positionOf(m);
    EXPECT_FLOAT_EQ(at.x, want.x);
    EXPECT_FLOAT_EQ(at.y, want.y + 1.0f);
    EXPECT_FLOAT_EQ(at.z, want.z);
  }
}

// A commit resets the tracked entry, distance and lap volume order along with the placement, so
// the jump is not read as driving the wrong way.
TEST_F(RaceEventsTest, ACommittedRespawnResynchronisesTheCar) {
  startRace();
  Car& car = addCar("a");
  drive(car, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  stats().onVehicleEnterVolume(car.vehicle(), "lap_a");
  // After lap_a the next in order is lap_b. Jumping to lap_c counts as reverse, since the volume
  // before the first is the last.
  stats().onVehicleEnterVolume(car.vehicle(), "lap_c");
  ASSERT_TRUE(stat(car).reversedLapVolume);
  ASSERT_EQ(stat(car).lastLapVolume, 2);
  events.log.clear();
  math::Matrix44 m{};
  ASSERT_TRUE(stats().findRespawnPoint(car.vehicle(), &m, true, true));
  EXPECT_EQ(stat(car).currentEntry, 0);
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 0.0f);
  EXPECT_EQ(stat(car).lastLapVolume, 0);
  EXPECT_FALSE(stat(car).reversedLapVolume);
  EXPECT_TRUE(events.log.empty()) << "no direction check";

  // Put back from near the end, the line is crossed with a window of a quarter.
  drive(car, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // A quarter of 20 entries is 5: from 16 the window reaches 21, past the end, and takes in entry
  // 0, where a window of 2 would stop at 18. Without the lap volumes marked passed, the crossing
  // would not count a lap.
  stats().onAllLapVolumesPassed(car.vehicle());
  ASSERT_TRUE(stats().findRespawnPoint(car.vehicle(), &m, true, true));
  EXPECT_EQ(stat(car).completedLaps, 1);
  EXPECT_EQ(stat(car).currentEntry, 0);
}

}  // namespace
}  // namespace racetest
