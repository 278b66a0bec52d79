/*
 * Runs the race statistics over a scene written and loaded for the test, with fakes behind the
 * vehicle and network ports. A test first adjusts the race description, then loads it, adds cars,
 * and moves them between update passes; settings changed after the load do not reach the loaded
 * race. What the importer asks of the cars, sends over the network or raises on the hub is kept as
 * lines of text, which tests compare whole. A car's address is its identity throughout, so cars
 * stay at one address until the test ends.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "game/gs/game_stat_importer.h"
#include "game/gs/virus_run.h"
#include "game/ports/network.h"
#include "game/ports/vehicles.h"
#include "game/vmrk/volume_import.h"
#include "tools/levelc/race_path.h"
#include "tools/levelc/volume_sections.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace racetest {

// A car as the vehicle port shows it.
struct Car {
  math::Matrix44 frame{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  int damage = 0;
  bool held = false;
  bool active = true;
  bool local = false;
  int kind = game::ports::kAiController;
  std::uint32_t player = 0xFFFFFFFFu;
  std::string name;
  bool bomb = false;

  // The importer sees only an opaque pointer. It is this Car's address, which FakeVehicles::car
  // turns back, and it must never be used as a real game::Vehicle.
  game::Vehicle* vehicle() { return reinterpret_cast<game::Vehicle*>(this); }
};

// The vehicle importer's table, writing down what is asked of the cars.
struct FakeVehicles final : game::ports::Vehicles {
  game::VehicleEntry* findVehicleEntryByObject(const void*) override { return nullptr; }
  game::Vehicle* findVehicleByChassis(const platform::physics::RigidBody*) override { return nullptr; }
  void setShownFlag(game::Vehicle*) override {}

  int vehicleCount() override { return static_cast<int>(cars.size()); }
  game::Vehicle* vehicleAt(int i) override { return cars[static_cast<std::size_t>(i)]->vehicle(); }
  math::Matrix44 vehicleFrame(game::Vehicle* v) override { return car(v).frame; }
  int damageLevel(game::Vehicle* v) override { return car(v).damage; }
  bool isHeld(game::Vehicle* v) override { return car(v).held; }
  bool isActive(game::Vehicle* v) override { return car(v).active; }
  bool isLocalPlayer(game::Vehicle* v) override { return car(v).local; }
  int controllerKind(game::Vehicle* v) override { return car(v).kind; }
  std::uint32_t controllerPlayerId(game::Vehicle* v) override { return car(v).player; }
  const char* playerName(game::Vehicle* v) override { return car(v).name.c_str(); }
  bool holdsBomb(game::Vehicle* v) override { return car(v).bomb; }
  void acquireBomb(game::Vehicle* v) override { log.push_back("acquire " + car(v).name); }
  void releaseBomb(game::Vehicle* v) override { log.push_back("release " + car(v).name); }
  void explode(game::Vehicle* v) override { log.push_back("explode " + car(v).name); }

  static Car& car(game::Vehicle* v) { return *reinterpret_cast<Car*>(v); }

  // Not owned. Clearing the list takes the cars out of the world while the fixture keeps them
  // alive.
  std::vector<Car*> cars;
  std::vector<std::string> log;
};

// The session as the network port shows it, writing down what is sent.
struct FakeNetwork final : game::ports::Network {
  int sessionMode() const override { return mode; }
  bool sessionActive() const override { return active; }
  std::uint64_t networkTime() const override { return time; }
  std::uint32_t findPlayerIdByName(const char* name) const override {
    auto it = ids.find(name);
    return it == ids.end() ? 0xFFFFFFFFu : it->second;
  }
  std::int32_t machineOfPlayer(std::uint32_t player) const override {
    auto it = machines.find(player);
    return it == machines.end() ? -1 : it->second;
  }
  void broadcastVehiclePlaceChanged(std::uint32_t p, std::uint8_t place) override { note("place", p, place); }
  void broadcastVehicleLapChanged(std::uint32_t p, std::uint8_t laps, std::uint8_t lap) override {
    note("lap", p, laps, lap);
  }
  void broadcastVehicleFinished(std::uint32_t p, float time) override { note("finished", p, time); }
  void sendVehicleWrongWay(std::uint32_t p) override { note("wrongway", p); }
  void sendVehicleRightWay(std::uint32_t p) override { note("rightway", p); }
  void broadcastPlayerVirusStatsUpdate(std::uint32_t p, std::int32_t value, float time) override {
    note("virus", p, value, time);
  }
  void sendReadyToRestartVirusRun(std::uint32_t p) override { note("ready", p); }

  template <typename... A>
  void note(const char* what, A... args) {
    // The fold appends the arguments from left to right, each after a space, and floats get six
    // decimals: note("virus", 7, 0, 2.5f) gives "virus 7 0 2.500000".
    std::string line = what;
    ((line += " " + std::to_string(args)), ...);
    sent.push_back(line);
  }

  int mode = game::ports::kNoNetworkGame;
  bool active = false;
  std::uint64_t time = 0;
  std::map<std::string, std::uint32_t> ids;
  std::map<std::uint32_t, std::int32_t> machines;
  std::vector<std::string> sent;
};

// The hub's race events as text.
struct RaceEvents final : orn::GameEventHandler {
  void onVehiclePlaceChanged(game::Vehicle* v, int place) override { note("place", v, place); }
  void onVehicleFinished(game::Vehicle* v, float time) override { note("finished", v, time); }
  // The bool prints as 0 or 1. In a local race "wrongway a 1" comes from lap volumes entered in
  // reverse, "wrongway a 0" from driving backwards along the entries.
  void onVehicleWrongWay(game::Vehicle* v, bool reversed) override { note("wrongway", v, reversed); }
  void onVehicleRightWay(game::Vehicle* v) override { note("rightway", v); }
  void onRespawnButtonPressed(game::Vehicle* v, bool flag) override { note("respawn", v, flag); }
  void onPlayerVirusStatsUpdate(game::Vehicle* v, int value, float time) override { note("virus", v, value, time); }
  void onAnimCameraFinished(game::Vehicle* v) override { note("animcamera", v); }
  void onReadyToRestartVirusRun(game::Vehicle* v) override { note("ready", v); }

  template <typename... A>
  void note(const char* what, game::Vehicle* v, A... args) {
    std::string line = std::string(what) + " " + FakeVehicles::car(v).name;
    ((line += " " + std::to_string(args)), ...);
    log.push_back(line);
  }
  std::vector<std::string> log;
};

// A closed lap round a 100 by 100 square, 20 entries 20 units apart, the
// first at the origin heading along +x: entry i lies i * 20 along the lap.
inline std::vector<math::Vector4> squareLap() {
  // Five entries a side, each corner belonging to the side it opens: in x and z, entry 4 is (80,
  // 0), entry 5 is (100, 0) and entry 18, the fourth on its side, is (0, 40). The last entry lies
  // 380 along; the closing stretch of 20 has no entry of its own.
  std::vector<math::Vector4> points;
  for (int k = 0; k < 5; ++k) points.push_back({20.0f * k, 0, 0, 0});
  for (int k = 0; k < 5; ++k) points.push_back({100, 0, 20.0f * k, 0});
  for (int k = 0; k < 5; ++k) points.push_back({100 - 20.0f * k, 0, 100, 0});
  for (int k = 0; k < 5; ++k) points.push_back({0, 0, 100 - 20.0f * k, 0});
  return points;
}

// A box of side 10 round the square lap's entry i; far away for -1.
inline levelc::VolumeItem lapBox(const std::string& name, int entry) {
  levelc::VolumeItem v;
  v.name = name;
  v.shape.type = vmrk::kBox;
  // Entries are 20 apart and the box reaches 5 each way, so it holds its own entry and no other;
  // at (500, 500) it holds none.
  math::Vector4 at = entry < 0 ? math::Vector4{500, 0, 500, 0} : squareLap()[static_cast<std::size_t>(entry)];
  v.shape.box = {{at.x - 5, at.y - 5, at.z - 5}, {at.x + 5, at.y + 5, at.z + 5}};
  return v;
}

// The race statistics over a scene of the square lap and its lap volumes,
// with the volume importer, the hub and recording ports.
class RaceFixture : public scenetest::SceneTest {
 protected:
  static constexpr std::uint32_t kVolumeVersion = 0x20002;

  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(vmrk::IMPORT_VOLUME::create());
    ASSERT_TRUE(gs::GameStatImporter::create());
    ASSERT_TRUE(orn::GameEventManager::create());
    orn::GameEventManager::get()->addHandler(&events);
    game::ports::installVehicles(&vehicles);
    game::ports::installNetwork(&network);
    race.checkpointEvery = 5;
    // Wrong way is reported above 0.9 s of it, right way above a third of that, 0.3 s.
    race.wrongWayDelay = 0.9f;
  }
  void TearDown() override {
    // The scene goes first, while the importers that took its sections still exist.
    handle.reset();
    // The start time is kept outside the fixture, so a test's virus run would carry over into the
    // next; -1 means no run.
    game::setVirusRunStartTime(-1.0f);
    // The ports point at members of this fixture and must be cleared before it is destroyed.
    game::ports::installNetwork(nullptr);
    game::ports::installVehicles(nullptr);
    orn::GameEventManager::destroy();
    gs::GameStatImporter::destroy();
    vmrk::IMPORT_VOLUME::destroy();
    SceneTest::TearDown();
  }

  gs::GameStatImporter& stats() { return *gs::GameStatImporter::get(); }

  // The section bytes of the race over the points.
  std::vector<std::uint8_t> raceBytes(const std::vector<math::Vector4>& points, levelc::BuiltGameStat* built) {
    std::string error;
    EXPECT_TRUE(levelc::buildGameStat(points, race, built, &error)) << error;
    return built->section;
  }

  // A scene of the volumes, each placed, and the race whose lap volumes name
  // the placements in race.lapVolumes order; bytes given replace the race's.
  std::int32_t loadRace(const std::vector<levelc::VolumeItem>& volumes, std::uint32_t version = 7,
                        std::vector<std::uint8_t> bytes = {}) {
    levelc::BuiltGameStat built;
    // The names are rebuilt from the volumes at each load, so filling race.lapVolumes beforehand
    // has no effect; other race settings must be made before this call.
    race.lapVolumes.clear();
    for (const levelc::VolumeItem& v : volumes) race.lapVolumes.push_back(v.name);
    std::vector<std::uint8_t> made = raceBytes(squareLap(), &built);
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("race.dat");
    std::uint16_t list = w.addSection({"VolMngCommon", kVolumeVersion, f, 0, {}, levelc::volumeListBytes(volumes)});
    std::vector<std::uint16_t> placements, all{list};
    // Sections are added with a single byte first and filled afterwards, because their final bytes
    // hold references to other sections, which exist only once those have been added.
    for (std::size_t k = 0; k < volumes.size(); ++k)
      all.push_back(placements.emplace_back(w.addSection({"VolMng", kVolumeVersion, f, 0, {list}, {0}})));
    std::vector<std::uint16_t> deps = placements;
    deps.push_back(list);
    std::uint16_t gameStat = w.addSection({"GameStat", version, f, 0, deps, {0}});
    all.push_back(gameStat);
    w.setRootDependencies(all);
    for (std::size_t k = 0; k < placements.size(); ++k) {
      w.setSectionBytes(placements[k], levelc::volumePlacementBytes(static_cast<std::uint32_t>(k),
                                                                    w.sectionReference(list), nullptr));
      std::uint32_t ref = w.sectionReference(placements[k]);
      // Writes the placement's reference over the four bytes of lap volume k, at the offset the
      // builder noted.
      std::memcpy(made.data() + built.volumeSlotAt[k], &ref, sizeof ref);
    }
    if (!unresolved.empty())
      for (std::size_t k : unresolved) {
        // The list is a section the race depends on, but not a placement, so the slot resolves to
        // no volume.
        std::uint32_t ref = w.sectionReference(list);
        std::memcpy(made.data() + built.volumeSlotAt[k], &ref, sizeof ref);
      }
    // Bytes given by the caller replace the race section whole, the references written above
    // included.
    w.setSectionBytes(gameStat, bytes.empty() ? made : bytes);
    write(w, "race/race.sbf");
    return load("race/race.sbf");
  }

  // A race loaded, running, with the three lap volumes round entries 5, 10 and 15.
  void startRace() {
    // ASSERT_EQ returns from this helper only, so after a failed load the calling test still runs
    // on.
    ASSERT_EQ(loadRace({lapBox("lap_a", 5), lapBox("lap_b", 10), lapBox("lap_c", 15)}), 0);
    stats().setActive(true);
  }

  Car& addCar(const std::string& name) {
    // Each car has its own allocation, so its address, and the reference returned, stay valid when
    // the vector grows.
    auto& car = owned.emplace_back(std::make_unique<Car>());
    car->name = name;
    vehicles.cars.push_back(car.get());
    return *car;
  }

  // Puts the car at the entry's position, raised by `up`.
  static void placeAt(Car& car, int entry, float up = 0.0f) {
    // Brings any entry into 0 to 19, negative ones too: -1 gives (-1 + 20) % 20 = 19, and 23 gives
    // 3.
    math::Vector4 at = squareLap()[static_cast<std::size_t>(((entry % 20) + 20) % 20)];
    car.frame.m[3][0] = at.x;
    car.frame.m[3][1] = at.y + up;
    car.frame.m[3][2] = at.z;
  }

  // One pass with the car at each entry of the run in turn; dt per pass.
  void drive(Car& car, std::vector<int> entries, float dt = 0.0f) {
    for (int e : entries) {
      placeAt(car, e);
      // With dt 0 the pass is forced. Otherwise it runs only when the tenth-of-a-second clock is
      // due, so tests give 0.11 to get one pass per entry.
      stats().update(dt, dt == 0.0f);
    }
  }

  const gs::VehicleStat& stat(Car& car) {
    // A car without a block fails the test and yields default figures instead of a null
    // dereference.
    const gs::VehicleStat* s = stats().vehicleStat(car.vehicle());
    EXPECT_NE(s, nullptr);
    static const gs::VehicleStat kNone{};
    return s ? *s : kNone;
  }

  levelc::RaceSource race;
  std::vector<std::size_t> unresolved;  // lap volumes whose reference names the list instead
  FakeVehicles vehicles;
  FakeNetwork network;
  RaceEvents events;
  std::vector<std::unique_ptr<Car>> owned;
};

}  // namespace racetest
