/*
 * Sets up a level whose calls to the outside land in one shared log, so a test can check which
 * were made and in what order. The recording ports log short texts and answer queries from fixed
 * values or from fields the test sets. LevelFixture owns the log, the cars and the ports, installs
 * the ports before each test and removes them afterwards, once the level is destroyed. The level
 * itself is made only when a test calls makeLevel or runningLevel.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/vels/options.h"
#include "game/level/level.h"
#include "game/level/slo_mo.h"
#include "game/physics/physics_world.h"
#include "gfx/scene/camera.h"
#include "game/ports/frame_renderer.h"
#include "game/ports/network.h"
#include "game/ports/occlusion.h"
#include "game/ports/online.h"
#include "game/ports/vehicles.h"
#include "game/ports/water.h"
#include "game/ports/world_systems.h"
#include "script/lua/system/script_system.h"

namespace level_test {

// Every call the level makes through the ports, in order, as short words.
struct CallLog {
  // Nothing here clears the list, so calls made while the level is set up stay in front of those a
  // test is after.
  std::vector<std::string> calls;
  void add(const std::string& call) { calls.push_back(call); }
  bool has(const std::string& call) const {
    // The whole text has to match: an entry "vehicle 0" is not found by asking for "vehicle".
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }
  // The index of the first call, -1 when absent.
  int at(const std::string& call) const {
    // Later repeats do not show: a call logged at 2 and 5 gives 2. When two positions are
    // compared, an absent call's -1 comes before every real index.
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == call) return static_cast<int>(i);
    return -1;
  }
};

// Cars are the addresses of these tags; the first is driven locally.
struct Car {
  // 0 is the local player with the input controller; any other id is driven by the AI.
  int id;
};

// Logs most actions on a vehicle as a word and the car's id, dropping the float arguments other
// than the boost level. Queries leave no entry.
struct RecordingVehicles final : game::ports::Vehicles {
  explicit RecordingVehicles(CallLog& log) : log(log) {}
  // The result is only a token to hand back to this port. It points at a Car, so nothing may use
  // it as a real vehicle.
  static game::Vehicle* vehicle(Car& car) { return reinterpret_cast<game::Vehicle*>(&car); }
  // Needs a pointer made by vehicle(); null or a real vehicle would be read as a Car.
  int idOf(game::Vehicle* v) const { return reinterpret_cast<Car*>(v)->id; }
  void note(const char* what, game::Vehicle* v) { log.add(std::string(what) + " " + std::to_string(idOf(v))); }

  game::VehicleEntry* findVehicleEntryByObject(const void*) override { return nullptr; }
  game::Vehicle* findVehicleByChassis(const platform::physics::RigidBody*) override { return nullptr; }
  void setShownFlag(game::Vehicle*) override {}
  int vehicleCount() override { return static_cast<int>(cars.size()); }
  // There is no range check, so i must be from 0 to below vehicleCount().
  game::Vehicle* vehicleAt(int i) override { return vehicle(*cars[i]); }
  bool isActive(game::Vehicle*) override { return true; }
  bool isLocalPlayer(game::Vehicle* v) override { return idOf(v) == 0; }
  int controllerKind(game::Vehicle* v) override { return idOf(v) == 0 ? game::ports::kInputController : game::ports::kAiController; }
  void updateVibration(game::Vehicle* v, float) override { note("vibration", v); }
  void updateController(game::Vehicle* v, float) override { note("controller", v); }
  void update(game::Vehicle* v, float) override { note("vehicle", v); }
  void setControllerValue(game::Vehicle* v, float) override { note("controllerValue", v); }
  void setThrottle(game::Vehicle* v, float) override { note("throttle", v); }
  bool hasCamera(game::Vehicle*) override { return withCamera; }
  void updateCamera(game::Vehicle* v, float) override { note("camera", v); }
  void restartCamera(game::Vehicle* v) override { note("restartCamera", v); }
  void startCamera(game::Vehicle* v) override { note("startCamera", v); }
  void fillCamera(game::Vehicle*, gfx::Camera& camera) override { camera = vehicleCamera; }
  void onPause(game::Vehicle* v) override { note("pause", v); }
  void hide(game::Vehicle* v, float) override { note("hide", v); }
  void addToWorld(game::Vehicle* v) override { note("addToWorld", v); }
  void setBoostTime(game::Vehicle* v, float) override { note("boostTime", v); }
  void setBoostLevel(game::Vehicle* v, float level) override {
    // The log gets the id and boosts gets the level, one each per call, so the nth "boost" entry
    // goes with the nth level.
    log.add("boost " + std::to_string(idOf(v)));
    boosts.push_back(level);
  }
  void resetPhysicsState(game::Vehicle* v) override { note("resetPhysics", v); }
  void restartAiProfile(game::Vehicle* v) override { note("restartAi", v); }
  void prepareForVirusRun(game::Vehicle* v) override { note("prepareVirusRun", v); }
  void notifyStats(game::Vehicle* v) override { note("stats", v); }
  void releaseBomb(game::Vehicle* v) override { note("releaseBomb", v); }
  float maxRotationAngleDeg(game::Vehicle*) override { return rotation; }
  // The comparison is strict: with groundDistance 2 the car is higher than 1.5 but not than 2. At
  // the default 0 no height of zero or more is exceeded.
  bool isHigherAboveGroundThan(game::Vehicle*, float h) override { return h < groundDistance; }
  // Null is a valid argument here and is logged as "writer none"; note() would read through it.
  void attachPathProfileWriter(game::Vehicle* v) override { log.add(v ? "writer " + std::to_string(idOf(v)) : "writer none"); }
  void renderVehicles(const gfx::Camera&, const void* visibleSet, const game::EnvironmentBuckets&) override {
    log.add(visibleSet ? "renderVehicles seen" : "renderVehicles");
  }

  CallLog& log;
  // The cars are not owned and must outlive their use through this port.
  std::vector<Car*> cars;
  std::vector<float> boosts;
  bool withCamera = true;
  gfx::Camera vehicleCamera;
  float rotation = 0;
  float groundDistance = 0;
};

struct RecordingFrameRenderer final : game::ports::FrameRenderer {
  explicit RecordingFrameRenderer(CallLog& log) : log(log) {}
  void clearViewSlots() override { log.add("clearViewSlots"); }
  void beginFrameTiming() override { log.add("beginFrameTiming"); }
  void resetLevelState() override { log.add("resetLevelState"); }
  void applyDisplayMode(std::uint32_t w, std::uint32_t h, std::int32_t, std::int32_t) override {
    // Only the size is logged, as in "displayMode 1280x720"; the last two arguments leave no
    // trace.
    log.add("displayMode " + std::to_string(w) + "x" + std::to_string(h));
  }
  CallLog& log;
};

struct RecordingWorld final : game::ports::WorldSystems {
  explicit RecordingWorld(CallLog& log) : log(log) {}
  void setVolumeCheckerActive(bool on) override { log.add(on ? "volumes on" : "volumes off"); }
  CallLog& log;
};

// The occlusion's view share, with the camera's x.
struct RecordingOcclusion final : game::ports::Occlusion {
  explicit RecordingOcclusion(CallLog& log) : log(log) {}
  void renderView(const gfx::Camera& camera) override {
    // The cast cuts towards zero, so an x of 12.7 gives "occlusion 12". Cameras that a test wants
    // to tell apart need different whole parts.
    log.add("occlusion " + std::to_string(static_cast<int>(camera.position.x)));
  }
  void addVisibleMeshItems(const game::EnvironmentBuckets&) override {}
  void destroyAllObjectInstances() override { log.add("occlusion instances"); }
  CallLog& log;
};

struct RecordingWater final : game::ports::Water {
  explicit RecordingWater(CallLog& log) : log(log) {}
  void addRing(const game::EnvironmentEntry&, const math::Vector4&) override { log.add("addRing"); }
  // The logged words differ from the method names: this one is "purgeRings" and clearRings is
  // "releaseRings".
  void updateRings() override { log.add("purgeRings"); }
  void clearRings() override { log.add("releaseRings"); }
  CallLog& log;
};

struct RecordingNetwork final : game::ports::Network {
  explicit RecordingNetwork(CallLog& log) : log(log) {}
  int sessionMode() const override { return mode; }
  std::uint64_t networkTime() const override { return clock; }
  void update(float) override { log.add("network"); }
  void sendAnimCameraFinished(std::uint32_t id) override { log.add("toServer " + std::to_string(id)); }
  void sendReadyToRestartVirusRun(std::uint32_t id) override { log.add("readyToServer " + std::to_string(id)); }
  void broadcastAllAreReadyToRestartVirusRun() override { log.add("allReady"); }
  void broadcastPlayerVirusStatsUpdate(std::uint32_t id, std::int32_t, float) override {
    // Only the player's id is logged, not the two figures sent with it.
    log.add("virusStats " + std::to_string(id));
  }
  // Every name leads to 7, so an id that came from this lookup is easy to spot in the log.
  std::uint32_t findPlayerIdByName(const char*) const override { return 7; }
  CallLog& log;
  // A test changes mode and clock directly; the clock does not advance by itself.
  int mode = game::ports::kNoNetworkGame;
  std::uint64_t clock = 0;
};

struct RecordingOnline final : game::ports::Online {
  explicit RecordingOnline(CallLog& log) : log(log) {}
  void updateAchievements() override { log.add("achievements"); }
  void runCallbacks() override { log.add("callbacks"); }
  bool serviceRunning() const override { return running; }
  // The pointer leads into name and may no longer hold once a test changes that string.
  const char* personaName() const override { return name.c_str(); }
  CallLog& log;
  bool running = false;
  std::string name;
};

// The level over recording ports, with the options registry and, when asked,
// real physics.
class LevelFixture : public testing::Test {
 protected:
  void SetUp() override {
    // A failure here ends SetUp before any port is installed, and the test body is skipped.
    ASSERT_TRUE(vels::createRegistry());
    game::ports::installVehicles(&vehicles);
    game::ports::installFrameRenderer(&renderer);
    game::ports::installWorldSystems(&world);
    game::ports::installOcclusion(&occlusion);
    game::ports::installWater(&water);
    game::ports::installNetwork(&network);
    game::ports::installOnline(&online);
    vehicles.cars = {&cars[0], &cars[1]};
  }
  void TearDown() override {
    // The level goes while the ports are still installed, so calls made during its destruction
    // still reach the recorders.
    game::Level::destroy();
    game::SloMo::destroy();
    game::PhysicsWorld::destroy();
    // A fast reload starts the script system again.
    lua::system::shutdown();
    // The ports are members of the fixture and go with it after the test, so leaving them
    // installed would leave dangling pointers behind.
    game::ports::installVehicles(nullptr);
    game::ports::installFrameRenderer(nullptr);
    game::ports::installWorldSystems(nullptr);
    game::ports::installOcclusion(nullptr);
    game::ports::installWater(nullptr);
    game::ports::installNetwork(nullptr);
    game::ports::installOnline(nullptr);
    vels::destroyRegistry();
  }

  game::Level& makeLevel(bool withPhysics) {
    // Physics is created ahead of the level, so it already exists when the level is made.
    if (withPhysics) {
      EXPECT_TRUE(game::PhysicsWorld::create(game::PhysicsWorld::kMemoryBlockSize,
                                             game::PhysicsWorld::kStackAreaSize));
    }
    EXPECT_TRUE(game::Level::create());
    return *game::Level::get();
  }
  // A level made running without the loader, with its worlds.
  game::Level& runningLevel() {
    game::Level& level = makeLevel(true);
    // The map is set up before the level is marked as running. The calls this causes are in the
    // log before the test's own steps.
    level.OnInitMap("scenes/test/test.sbf");
    level.setRunning(true);
    return level;
  }

  // Must stay ahead of the ports: each keeps a reference to it, and members are built in this
  // order and destroyed in reverse.
  CallLog log;
  Car cars[2] = {{0}, {1}};
  RecordingVehicles vehicles{log};
  RecordingFrameRenderer renderer{log};
  RecordingWorld world{log};
  RecordingOcclusion occlusion{log};
  RecordingWater water{log};
  RecordingNetwork network{log};
  RecordingOnline online{log};
};

}  // namespace level_test
