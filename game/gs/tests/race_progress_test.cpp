// Cars followed round the square lap: the search, laps, places, wrong way.
#include <gtest/gtest.h>

#include "game/gs/tests/race_fixture.h"

namespace racetest {
namespace {

using RaceProgressTest = RaceFixture;

std::vector<int> path(int from, int to) {
  std::vector<int> out;
  for (int e = from; from <= to ? e <= to : e >= to; from <= to ? ++e : --e) out.push_back(e);
  return out;
}

TEST_F(RaceProgressTest, TheSearchWindowWrapsOnlyAheadOfTheEnd) {
  // From entry h the car is put at entry x; it is matched to the nearest
  // entry of the window, which shows where the window ends.
  struct Case {
    int h, x, expected;
  } cases[] = {
      {0, 18, 0},    // [0, 2): nothing behind the start
      {1, 19, 0},    // [0, 3)
      {18, 1, 19},   // [16, 20): h + w reaches N, nothing past the wrap
      {19, 1, 0},    // [17, 20) and [0, 1)
      {10, 12, 11},  // [8, 12)
      {10, 7, 8},
      {10, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.h << " to " << c.x);
    handle.reset();
    vehicles.cars.clear();
    startRace();
    Car& car = addCar("a");
    drive(car, path(0, c.h));
    ASSERT_EQ(stat(car).currentEntry, c.h);
    drive(car, {c.x});
    EXPECT_EQ(stat(car).currentEntry, c.expected);
  }
}

TEST_F(RaceProgressTest, ACarFartherThanSeventyUnitsFromThePathKeepsItsState) {
  startRace();
  Car& car = addCar("a");
  drive(car, path(0, 2));
  placeAt(car, 3, 71.0f);
  stats().update(0, true);
  EXPECT_EQ(stat(car).currentEntry, 2);
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 40.0f);
  placeAt(car, 3, 69.0f);
  stats().update(0, true);
  EXPECT_EQ(stat(car).currentEntry, 3);
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 60.0f);
}

TEST_F(RaceProgressTest, PassesRunEveryTenthOfASecondOnlyWhileActive) {
  startRace();
  Car& car = addCar("a");
  stats().setActive(false);
  drive(car, {0}, 0.5f);
  EXPECT_EQ(stats().vehicleCount(), 0);
  stats().setActive(true);
  placeAt(car, 0);
  stats().update(0.06f, false);
  EXPECT_EQ(stats().vehicleCount(), 0);
  stats().update(0.06f, false);
  EXPECT_EQ(stat(car).currentEntry, 0);
  placeAt(car, 1);
  stats().update(0.06f, false);
  EXPECT_EQ(stat(car).currentEntry, 0) << "the clock started again after the pass";
}

TEST_F(RaceProgressTest, CrossingTheLineCountsALapOnlyWithTheLapVolumesPassed) {
  startRace();
  Car& car = addCar("a");
  drive(car, path(0, 19));
  drive(car, {0, 1});
  EXPECT_EQ(stat(car).completedLaps, 0);
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 20.0f);

  drive(car, path(2, 19));
  stats().onAllLapVolumesPassed(car.vehicle());
  drive(car, {0});
  EXPECT_EQ(stat(car).completedLaps, 1);
  EXPECT_FALSE(stat(car).allLapVolumesPassed);
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 380.0f);
  EXPECT_EQ(stat(car).furthestCheckpoint, -1);
  drive(car, {1});
  EXPECT_FLOAT_EQ(stats().getDrivenDistance(car.vehicle()), 400.0f);
}

TEST_F(RaceProgressTest, BackingOverTheLineAndDrivingOnLeavesTheLapsAsTheyWere) {
  // A checkpoint at 18 alone: a respawn ahead from the start lands behind the line.
  race.checkpointEvery = 18;
  startRace();
  Car& car = addCar("a");
  // Backing out of the window behind the start leaves the car at the start.
  drive(car, {0, 1, 0, 19, 18, 17});
  EXPECT_EQ(stat(car).currentEntry, 0);
  EXPECT_EQ(stat(car).completedLaps, 0);

  math::Matrix44 m{};
  ASSERT_TRUE(stats().findRespawnPoint(car.vehicle(), &m, false, true));
  EXPECT_FLOAT_EQ(m.m[3][2], 40.0f) << "entry 18, behind the car";
  EXPECT_EQ(stat(car).completedLaps, -1);
  EXPECT_TRUE(stat(car).allLapVolumesPassed);
  EXPECT_EQ(stat(car).currentEntry, 18);
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, -20.0f);
  drive(car, {19, 0, 1, 2});
  EXPECT_EQ(stat(car).completedLaps, 0) << "forward over the line again, lap volumes not needed";
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 40.0f);
}

TEST_F(RaceProgressTest, ACourseWithoutAStartLineNeverCountsALap) {
  race.mode = 0;
  startRace();
  Car& car = addCar("a");
  stats().onAllLapVolumesPassed(car.vehicle());
  drive(car, path(0, 19));
  stats().onAllLapVolumesPassed(car.vehicle());
  drive(car, {0, 1});
  EXPECT_EQ(stat(car).completedLaps, 0);
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 20.0f);
  drive(car, path(2, 19));
  EXPECT_EQ(stat(car).completedLaps, 0);
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 380.0f) << "within one lap";
}

TEST_F(RaceProgressTest, WithoutTrackingCarsAreFollowedButNotMatched) {
  race.mode = 2;
  startRace();
  Car& car = addCar("a");
  drive(car, {0, 1});
  EXPECT_EQ(stat(car).currentEntry, -1);
  math::Matrix44 m{};
  EXPECT_FALSE(stats().findRespawnPoint(car.vehicle(), &m, true, false));
}

TEST_F(RaceProgressTest, PlacesCountTheCarsStrictlyAhead) {
  startRace();
  Car& a = addCar("a");
  Car& b = addCar("b");
  Car& c = addCar("c");
  for (int e = 0; e <= 6; ++e) {
    placeAt(a, e);
    placeAt(b, e);
    placeAt(c, std::min(e, 4));
    stats().update(0, true);
  }
  EXPECT_FLOAT_EQ(stat(a).drivenDistance, 120.0f);
  EXPECT_FLOAT_EQ(stat(c).drivenDistance, 80.0f);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(a.vehicle()), 1);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(b.vehicle()), 1);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(c.vehicle()), 3);

  // A wrecked car is left out of the pass and still counts with its distance.
  a.damage = game::ports::kWrecked;
  drive(a, {0});
  EXPECT_FLOAT_EQ(stat(a).drivenDistance, 120.0f);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(c.vehicle()), 3);
  // Out of the world it counts for nobody and has no place.
  a.active = false;
  EXPECT_EQ(stats().getPlaceByDrivenDistance(c.vehicle()), 2);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(a.vehicle()), 4);
  // A held car keeps its figures too.
  b.held = true;
  drive(b, {7});
  EXPECT_FLOAT_EQ(stat(b).drivenDistance, 120.0f);

  stats().setActive(false);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(b.vehicle()), 4);
}

TEST_F(RaceProgressTest, ASeventeenthCarIsNotFollowed) {
  startRace();
  std::vector<Car*> cars;
  for (int k = 0; k < 17; ++k) cars.push_back(&addCar("car" + std::to_string(k)));
  for (int e = 0; e <= 2; ++e) {
    for (Car* car : cars) placeAt(*car, e);
    stats().update(0, true);
  }
  EXPECT_EQ(stats().vehicleCount(), 16);
  Car& last = *cars.back();
  EXPECT_EQ(stats().vehicleStat(last.vehicle()), nullptr);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(last.vehicle()), 17);
  EXPECT_EQ(stats().getPlaceByDrivenDistance(cars[0]->vehicle()), 1);
  EXPECT_EQ(stats().getCurrentLap(last.vehicle()), 0);
  stats().setNLapsFromScript(2);
  EXPECT_FLOAT_EQ(stats().getDistanceLeft(last.vehicle()), 760.0f);
  EXPECT_FLOAT_EQ(stats().getDistanceLeft(cars[0]->vehicle()), 720.0f);
  stats().setNLapsFromScript(0);
  EXPECT_FLOAT_EQ(stats().getDistanceLeft(cars[0]->vehicle()), 0.0f);
}

TEST_F(RaceProgressTest, ReportsComeAfterTheDelayAndRightWayEveryThirdOfIt) {
  startRace();
  Car& car = addCar("a");
  // 0.11 s a pass; a right-way report once above 0.3 s, wrong way above 0.9 s.
  drive(car, path(0, 12), 0.11f);
  EXPECT_EQ(events.log, std::vector<std::string>(4, "rightway a"));
  events.log.clear();
  drive(car, path(11, 4), 0.11f);
  EXPECT_TRUE(events.log.empty());
  // A car whose entry stays the same keeps its times.
  drive(car, std::vector<int>(10, 4), 0.11f);
  EXPECT_NEAR(stat(car).wrongWayTime, 0.88f, 1e-5f);
  EXPECT_NEAR(stats().getWrongWayTime(car.vehicle()), 0.88f, 1e-5f);
  EXPECT_TRUE(events.log.empty());
  drive(car, {3}, 0.11f);
  EXPECT_EQ(events.log, (std::vector<std::string>{"wrongway a 0"}));
  EXPECT_FLOAT_EQ(stat(car).wrongWayTime, 0.0f);
  EXPECT_NEAR(stats().getWrongWayTime(car.vehicle()), 0.99f, 1e-5f) << "the run goes on";
  drive(car, {4}, 0.11f);
  EXPECT_FLOAT_EQ(stats().getWrongWayTime(car.vehicle()), 0.0f);
  EXPECT_FLOAT_EQ(stats().getWrongWayTime(addCar("b").vehicle()), 0.0f);
}

TEST_F(RaceProgressTest, LapVolumesInOrderAdvanceTheCarAndInReverseReportIt) {
  startRace();
  Car& car = addCar("a");
  car.local = true;
  drive(car, {0});
  EXPECT_EQ(stats().onVehicleEnterVolume(car.vehicle(), "LAP_A"), 0) << "names match ignoring case";
  EXPECT_EQ(stat(car).currentEntry, 4) << "walked up to the volume's entry";
  EXPECT_FLOAT_EQ(stat(car).drivenDistance, 80.0f);
  EXPECT_EQ(stat(car).lastForwardLapVolume, 0);
  EXPECT_EQ(stats().onVehicleEnterVolume(car.vehicle(), "lap_b"), 1);
  EXPECT_EQ(stat(car).currentEntry, 9);
  EXPECT_EQ(stats().onVehicleEnterVolume(car.vehicle(), "vol_resp"), -1);
  EXPECT_TRUE(events.log.empty());

  // Back into the previous one, then the one before it.
  EXPECT_EQ(stats().onVehicleEnterVolume(car.vehicle(), "lap_a"), 0);
  EXPECT_EQ(events.log, (std::vector<std::string>{"wrongway a 1"}));
  EXPECT_TRUE(stat(car).reversedLapVolume);
  EXPECT_EQ(stat(car).lastLapVolume, 0);
  EXPECT_EQ(stats().onVehicleEnterVolume(car.vehicle(), "lap_c"), 2) << "reverse of the first is the last";
  EXPECT_EQ(events.log, (std::vector<std::string>{"wrongway a 1", "respawn a 1"}));
  EXPECT_EQ(stat(car).lastLapVolume, 0) << "the respawn request changes nothing";

  // A car not driven by the local player is reported again instead.
  car.local = false;
  events.log.clear();
  stats().onVehicleEnterVolume(car.vehicle(), "lap_c");
  EXPECT_EQ(events.log, (std::vector<std::string>{"wrongway a 1"}));
  EXPECT_EQ(stat(car).lastLapVolume, 2);
  // In order again: no walk while reversed, but the flag clears.
  stats().onVehicleEnterVolume(car.vehicle(), "lap_a");
  EXPECT_FALSE(stat(car).reversedLapVolume);
  EXPECT_EQ(stat(car).lastForwardLapVolume, 1);
}

TEST_F(RaceProgressTest, TheFirstLapVolumeOfTheNextLapWalksOverTheLine) {
  // Whether a pass saw the car cross the line before it reached the first
  // lap volume: either way the walk leaves it where it is, a lap (380) on.
  for (bool seen : {true, false}) {
    SCOPED_TRACE(seen ? "the crossing seen by a pass" : "the crossing left to the walk");
    handle.reset();
    vehicles.cars.clear();
    startRace();
    Car& car = addCar("a");
    drive(car, path(0, 5));
    stats().onVehicleEnterVolume(car.vehicle(), "lap_a");
    drive(car, path(6, 10));
    stats().onVehicleEnterVolume(car.vehicle(), "lap_b");
    drive(car, path(11, 15));
    stats().onVehicleEnterVolume(car.vehicle(), "lap_c");
    stats().onAllLapVolumesPassed(car.vehicle());
    drive(car, path(16, 19));
    if (seen) drive(car, path(0, 5));
    placeAt(car, 5);
    EXPECT_EQ(stats().onVehicleEnterVolume(car.vehicle(), "lap_a"), 0);
    EXPECT_EQ(stat(car).completedLaps, 1);
    EXPECT_EQ(stat(car).currentEntry, 4);
    EXPECT_FLOAT_EQ(stat(car).drivenDistance, 380.0f + 80.0f);
    drive(car, path(5, 6));
    EXPECT_FLOAT_EQ(stat(car).drivenDistance, 380.0f + 120.0f) << "the passes still find the car";
    stats().onVehicleEnterVolume(car.vehicle(), "lap_b");
    EXPECT_EQ(stat(car).completedLaps, 1);
    EXPECT_FLOAT_EQ(stat(car).drivenDistance, 380.0f + 180.0f);
  }
}

}  // namespace
}  // namespace racetest
