// The race state that rides on a car, over the physics world with a test
// network port, a recording event hub and a real vibration player: boost,
// ghost mode, the virus run's bomb, respawn, hiding, the finish, trigger
// volumes, paint and the controller locks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "game/level/game_mode.h"
#include "game/physics/physics_world.h"
#include "game/ports/game_mode.h"
#include "game/ports/water.h"
#include "game/render/render_settings.h"
#include "game/render/render_settings_record.h"
#include "game/camera/game_camera.h"
#include "game/environment/environment_importer.h"
#include "game/level/mesh_layout.h"
#include "gfx/material/material.h"
#include "gfx/tests/test_shader.h"
#include "input/vdm/joystick_vibra_system.h"
#include "game/vmrk/marker_import.h"
#include "tools/levelc/volume_sections.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/tests/vehicle_fixture.h"
#include "vehicle/vehicle_wheel_set.h"

namespace {

using namespace vehicletest;

// The session the cars race in: its mode and clock, and the server's reports.
struct RaceNetwork final : game::ports::Network {
  int sessionMode() const override { return mode; }
  std::uint64_t networkTime() const override { return now; }
  // Whatever name is asked for, the answer is 7, which is why the expected reports all end in 7.
  std::uint32_t findPlayerIdByName(const char*) const override { return 7; }
  void reportBombAcquired(std::uint32_t p) override { note("acquired", p); }
  void reportBombReleased(std::uint32_t p) override { note("released", p); }
  void reportBombDetonated(std::uint32_t p) override { note("detonated", p); }
  void reportPlayerExploded(std::uint32_t p) override { note("exploded", p); }
  // The inner brackets build a std::string first; without them two character pointers would be
  // added, which does not compile. The result reads like "acquired 7".
  void note(const char* what, std::uint32_t player) { reports.push_back(what + (" " + std::to_string(player))); }
  int mode = game::ports::kNoNetworkGame;
  // Counted in microseconds: the bomb tests move it from 1000000 to 4000000 for three seconds.
  std::uint64_t now = 0;
  std::vector<std::string> reports;
};

// The events the cars raise, one line each; the boost figures apart.
struct RecordingHub final : orn::GameEventHandler {
  // Raised on every frame of the player's car, so it is counted here and kept out of log, whose
  // exact contents the tests compare.
  void onPlayerBoostChanged(game::Vehicle*, float left, float most) override {
    ++boostChanges;
    lastBoost = left;
    lastMaxBoost = most;
  }
  void onPlayerBombTimeUpdate(game::Vehicle*, float seconds) override { bombTimes.push_back(seconds); }
  void onPlayerAcquiredBomb(game::Vehicle*) override { log.push_back("acquired"); }
  void onPlayerReleasedBomb(game::Vehicle*) override { log.push_back("released"); }
  void onVehicleRespawned(game::Vehicle*, bool found) override { log.push_back(found ? "respawned 1" : "respawned 0"); }
  void onFinishCutSceneFinished(game::Vehicle*) override { log.push_back("finish"); }
  void onWinnerCutSceneFinished(game::Vehicle*) override { log.push_back("winner"); }
  void onPlayerEnterVolume(game::Vehicle*, const char* name) override { log.push_back(std::string("enter ") + name); }
  void onPlayerLeaveVolume(game::Vehicle*, const char* name) override { log.push_back(std::string("leave ") + name); }
  void onAiEnterVolume(const char* name, int index, game::Vehicle*) override {
    log.push_back(std::string("ai enter ") + name + " " + std::to_string(index));
  }
  void onAiLeaveVolume(const char* name, int index, game::Vehicle*) override {
    log.push_back(std::string("ai leave ") + name + " " + std::to_string(index));
  }
  std::vector<std::string> log;
  std::vector<float> bombTimes;
  int boostChanges = 0;
  // Starting at -1, a figure the reserve is never expected to have, shows whether an event has
  // arrived at all.
  float lastBoost = -1, lastMaxBoost = -1;
};

// A driver of a chosen kind whose vibration player the test gives.
struct RaceController final : game::VehicleController {
  RaceController(game::Vehicle* vehicle, int kind) : VehicleController(vehicle), kind(kind) {}
  void resetInput() override { ++resets; }
  void update(float) override {}
  void updateTransform(float) override {}
  void updateInput(float) override {}
  void afterPhysicsStep(float) override {}
  bool setParameter(int, const char*, int, const char*) override { return false; }
  int getKind() const override { return kind; }
  void onVehicleEvent(float delay) override { spins.push_back(delay); }
  vdm::JoystickVibraSystem* getVibration() override { return vibration; }
  // Left open to change: the finish test turns the player's driver into a computer's by writing
  // here, without a new controller.
  int kind;
  int resets = 0;
  std::vector<float> spins;
  // Stays null unless a test gives a player, so most cars here have nothing to vibrate.
  vdm::JoystickVibraSystem* vibration = nullptr;
};

// A camera that notes how the car moves it.
struct RecordingCamera final : game::VehicleCamera {
  explicit RecordingCamera(game::Vehicle* vehicle) : VehicleCamera(vehicle) {}
  void reset() override { log.push_back("reset"); }
  void update(float) override {}
  void startTransition(const game::VehicleCameraPose&, float, const float*, float) override {}
  void detach(bool wait, bool keep, float stop) override {
    // The flags are written as 1 or 0 and the float with six decimals, so a stop of 3 reads
    // "detach 1 0 3.000000".
    log.push_back("detach " + std::to_string(wait) + " " + std::to_string(keep) + " " + std::to_string(stop));
  }
  void startCamera() override {}
  void winnerCamera() override { log.push_back("winner"); }
  void startShake(int, float) override {}
  void stopShake(int) override {}
  void apply(gfx::Camera& camera) override {
    log.push_back("apply");
    // The address is kept and not a copy, so that a test can tell which camera object the car
    // applied itself to.
    applied = &camera;
  }
  bool isSettled() const override { return true; }
  bool setParameter(int, const char*, int, const char*) override { return false; }
  void setInput(inp::Device*, int) override {}
  std::vector<std::string> log;
  gfx::Camera* applied = nullptr;
};

struct RecordingWater final : game::ports::Water {
  void addRing(const game::EnvironmentEntry& kind, const math::Vector4& at) override {
    // Entries are noted by address, which lets a test check that the ring is the very kind found
    // by name in the scene.
    kinds.push_back(&kind);
    positions.push_back(at);
  }
  std::vector<const game::EnvironmentEntry*> kinds;
  std::vector<math::Vector4> positions;
};

struct TestGameMode final : game::ports::GameModeSource {
  // Returned by reference, so a test can change mode after SetUp has installed this source and the
  // car will see the new values.
  const game::GameMode& gameMode() const override { return mode; }
  game::GameMode mode;
};

math::Matrix44 at(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

// Joins the cars to stand-alone network, mode and event objects that are fixture members. Tests
// adjust parts first, then call race, since the figures are written into the scene there.
class RaceStateTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    VehicleSceneTest::SetUp();
    game::ports::installNetwork(&network);
    game::ports::installGameMode(&gameMode);
    // Another owner may already have made the event manager. The flag remembers whether this
    // fixture created it, so that TearDown destroys only its own.
    ownHub = !orn::GameEventManager::exists();
    if (ownHub) {
      ASSERT_TRUE(orn::GameEventManager::create());
    }
    orn::GameEventManager::get()->addHandler(&hub);
    parts.game.maxBoostTime = 5.0f;
    parts.game.boostLostSpeed = 1.0f;
    parts.game.vibraBoostDelay = 0.25f;
    parts.game.vibraBoostPower = 2.0f;
    parts.game.maxGhostTime = 3.0f;
  }
  void TearDown() override {
    // hub dies with the fixture, so it must be taken off the list before that; otherwise a manager
    // that lives on would keep a dangling handler.
    orn::GameEventManager::get()->removeHandler(&hub);
    if (ownHub) orn::GameEventManager::destroy();
    game::ports::installGameMode(nullptr);
    game::ports::installWater(nullptr);
    VehicleSceneTest::TearDown();
  }

  // The named cars from the parts, each driven by a race controller of its kind.
  void race(const std::vector<std::pair<std::string, int>>& cars) {
    std::vector<CarSection> sections;
    for (const auto& c : cars) sections.push_back(car(c.first, parts));
    writeCars("race.sbf", sections);
    ASSERT_EQ(load("race.sbf", false), 0);
    // Holds only if no earlier cars are still loaded, so a test that calls race twice has to reset
    // handle in between.
    ASSERT_EQ(importer().count(), cars.size());
    for (std::uint32_t i = 0; i < cars.size(); ++i) {
      carAt(i)->setController(new RaceController(carAt(i), cars[i].second));
      // The cars stand 6 apart along x at height 5, clear of each other. The first flag is off, so
      // no ground is looked for and the height stays.
      carAt(i)->setTransform(at(6.0f * static_cast<float>(i), 5, 0), false, true, true);
    }
    vehicle = carAt(0);
  }
  // An unchecked cast, valid because race has given each car a RaceController; it must not be used
  // before race.
  RaceController* driverOf(game::Vehicle* v) { return static_cast<RaceController*>(v->getController()); }
  void frames(int n, float dt) {
    // Updates the first car alone and does not step the physics world, so a car stays where it was
    // put however much time is passed in.
    for (int i = 0; i < n; ++i) vehicle->update(dt);
  }

  CarParts parts;
  RaceNetwork network;
  TestGameMode gameMode;
  RecordingHub hub;
  bool ownHub = false;
  game::Vehicle* vehicle = nullptr;
};

TEST_F(RaceStateTest, BoostSpendsTheReserveAndStopsAtNothing) {
  parts.game.boostLostSpeed = 1.0f;
  race({{"racer", game::ports::kInputController}});
  vehicle->startBoost();
  ASSERT_TRUE(vehicle->inBoost());
  // The reserve of 5 loses 1 a second, so five one-second frames end at exactly 0. Boost stops
  // when the value falls below 0, which takes the sixth frame.
  frames(5, 1.0f);
  EXPECT_FLOAT_EQ(vehicle->getBoostValue(), 0.0f);
  EXPECT_TRUE(vehicle->inBoost()) << "nothing left is not below nothing";
  frames(1, 1.0f);
  EXPECT_FALSE(vehicle->inBoost());
  EXPECT_FLOAT_EQ(vehicle->getBoostValue(), 0.0f) << "clamped";
  // Starting is stricter than continuing: with exactly 0 left a running boost goes on, but a new
  // one is refused.
  vehicle->startBoost();
  EXPECT_FALSE(vehicle->inBoost()) << "exactly nothing left starts nothing";
  // The argument is a share of the maximum: 0.5 of 5 seconds makes 2.5, and getBoostTime gives the
  // share back.
  vehicle->setBoostTime(0.5f);
  EXPECT_FLOAT_EQ(vehicle->getBoostValue(), 2.5f);
  EXPECT_FLOAT_EQ(vehicle->getBoostTime(), 0.5f);
  vehicle->startBoost();
  EXPECT_TRUE(vehicle->inBoost());
}

TEST_F(RaceStateTest, TheBombHolderNeverRunsOutOfBoost) {
  race({{"racer", game::ports::kInputController}});
  vehicle->acquireBomb();
  vehicle->startBoost();
  // Twenty seconds are four times what the reserve would last, so a holder who spent any of it
  // would be caught here.
  for (int i = 0; i < 20; ++i) {
    vehicle->update(1.0f);
    ASSERT_TRUE(vehicle->inBoost()) << "frame " << i;
    EXPECT_FLOAT_EQ(vehicle->getBoostValue(), 5.0f);
  }
}

TEST_F(RaceStateTest, TheHoldTimeFallsOutOfBoostAndTheHubHearsEveryFrame) {
  race({{"racer", game::ports::kInputController}, {"rival", game::ports::kAiController}});
  vehicle->startBoost();
  // Ten frames of 0.1 add up to a hold time of 1 and spend 1 of the 5 in reserve, leaving 4.
  frames(10, 0.1f);
  EXPECT_NEAR(vehicle->boostHoldTime(), 1.0f, 1e-5f);
  EXPECT_NEAR(hub.lastBoost, 4.0f, 1e-4f);
  EXPECT_EQ(hub.lastMaxBoost, 5.0f);
  vehicle->stopBoost();
  // Out of boost the hold time falls by 1.5 a second: 1 - 0.2 * 1.5 = 0.7. The next full second
  // would take it below zero, so it is clamped to 0.
  frames(1, 0.2f);
  EXPECT_NEAR(vehicle->boostHoldTime(), 0.7f, 1e-5f) << "1.5 a second";
  frames(1, 1.0f);
  EXPECT_EQ(vehicle->boostHoldTime(), 0.0f);
  // Ten frames in boost and two out of it: the event comes with each update, whether or not the
  // reserve changed.
  EXPECT_EQ(hub.boostChanges, 12);
  game::Vehicle* rival = carAt(1);
  rival->startBoost();
  // Three seconds of boost leave the rival's 5 untouched and raise no event, for its reserve is
  // not spent in the car's own update.
  for (int i = 0; i < 3; ++i) rival->update(1.0f);
  EXPECT_EQ(hub.boostChanges, 12) << "a computer's reserve is its controller's";
  EXPECT_EQ(rival->getBoostValue(), 5.0f);
}

TEST_F(RaceStateTest, BoostVibratesEveryDelayWithPowerTimesHoldTime) {
  race({{"racer", game::ports::kInputController}});
  vdm::JoystickVibraSystem vibration;
  driverOf(vehicle)->vibration = &vibration;
  vehicle->startBoost();
  std::vector<float> intensities;
  for (int i = 0; i < 6; ++i) {
    vehicle->update(0.1f);
    intensities.push_back(vibration.manager().intensity());
  }
  // A pulse is due once 0.25 has passed, first at frame three with hold time 0.3: 2 * 0.3 = 0.6.
  // The wait starts over, so the next comes at frame six with 2 * 0.6 = 1.2. The frames in between
  // keep the last intensity.
  const float want[] = {1.0f, 1.0f, 0.6f, 0.6f, 0.6f, 1.2f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(intensities[static_cast<std::size_t>(i)], want[i], 1e-5f) << "frame " << i;
}

TEST_F(RaceStateTest, AGhostEndsOnlyOnAFrameWithNothingOverlappingIt) {
  race({{"racer", game::ports::kInputController}});
  std::uint32_t group = vehicle->systemGroup();
  vehicle->becomeGhost();
  EXPECT_EQ(vehicle->chassis()->filterWord(), group << 16 | 9);
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({0.2f, 0.2f, 0.2f, 0});
  pp::RigidBodyInfo info;
  info.shape = box.get();
  info.motionType = pp::kMotionFixed;
  // The box sits at the chassis's own position, so the overlap is certain without stepping the
  // world.
  info.transform.translation = vehicle->chassis()->transform().translation;
  cstl::RefPtr<pp::RigidBody> inside = pp::RigidBody::create(info);
  ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(inside.get()));
  // Five seconds pass the ghost time of 3, so time alone no longer keeps the ghost; the overlap
  // does.
  frames(5, 1.0f);
  EXPECT_TRUE(vehicle->isGhost()) << "a box inside the chassis keeps it";
  game::PhysicsWorld::get()->removeEntity(inside.get());
  // The time is long used up, so a single short frame without an overlap is enough. Both filter
  // words must go back together.
  frames(1, 0.1f);
  EXPECT_FALSE(vehicle->isGhost());
  EXPECT_EQ(vehicle->chassis()->filterWord(), group << 16 | 1);
  EXPECT_EQ(vehicle->kit().wheelCollide()->phantom()->filterWord(), group << 16 | 7);
}

TEST_F(RaceStateTest, TwoGhostsPassThroughEachOtherAndTwoCarsDoNot) {
  for (bool ghosts : {true, false}) {
    SCOPED_TRACE(ghosts ? "ghosts" : "cars");
    // Drops the cars of the previous turn before loading again, as race counts exactly the cars it
    // has written.
    handle.reset();
    race({{"one", game::ports::kAiController}, {"two", game::ports::kAiController}});
    carAt(0)->setTransform(at(0, 5, 0), false, true, true);
    // At 0.6 apart the two chassis overlap from the start, so the solver has to push them apart
    // unless their layers keep them from meeting.
    carAt(1)->setTransform(at(0.6f, 5, 0), false, true, true);
    if (ghosts)
      for (std::uint32_t i = 0; i < 2; ++i) carAt(i)->setGhost(true, 0, 0);
    game::PhysicsWorld::get()->step(1.0f);
    // Only x is compared: both cars fall freely by the same amount, so their height says nothing
    // about a push.
    float apart = carAt(1)->chassis()->transform().translation.x - carAt(0)->chassis()->transform().translation.x;
    if (ghosts)
      EXPECT_NEAR(apart, 0.6f, 1e-3f);
    else
      EXPECT_GT(apart, 0.62f) << "pushed apart";
  }
}

TEST_F(RaceStateTest, TheServersBombExplodesOnceAndCountsDownItsLimit) {
  network.mode = game::ports::kServer;
  gameMode.mode.bombTime = 10.0f;
  race({{"racer", game::ports::kInputController}});
  network.now = 1000000;
  // The clock is set before the bomb is taken, because the countdown is measured from that moment.
  vehicle->acquireBomb();
  vehicle->acquireBomb();
  EXPECT_EQ(network.reports, (std::vector<std::string>{"acquired 7"})) << "acquiring twice reports once";
  EXPECT_EQ(hub.log, (std::vector<std::string>{"acquired"}));
  // Three seconds in, 10 - 3 = 7 are left; at 11000000 the limit is used up, and the later times
  // would give -1 and -2 but are clamped to 0. The extra frames also show that the explosion is
  // not repeated.
  for (std::uint64_t t : {4000000u, 11000000u, 12000000u, 13000000u}) {
    network.now = t;
    vehicle->update(0.1f);
  }
  EXPECT_EQ(hub.bombTimes, (std::vector<float>{7.0f, 0.0f, 0.0f, 0.0f})) << "clamped to 0..limit";
  EXPECT_EQ(network.reports, (std::vector<std::string>{"acquired 7", "exploded 7"})) << "once";
  EXPECT_EQ(vehicle->getVehicleLife(), 0.0f);
  // The car still holds the bomb after exploding, so the first release is reported and the second
  // finds nothing to release.
  vehicle->releaseBomb();
  vehicle->releaseBomb();
  EXPECT_EQ(network.reports.back(), "released 7");
  EXPECT_EQ(hub.log, (std::vector<std::string>{"acquired", "released"}));
  EXPECT_FALSE(vehicle->holdsBomb());
}

TEST_F(RaceStateTest, WithoutALimitTheBombCountsItsTimeAndAClientReportsNothing) {
  network.mode = game::ports::kClient;
  race({{"racer", game::ports::kNetPlayerController}});
  network.now = 2000000;
  vehicle->acquireBomb();
  network.now = 3500000;
  // With no limit set the time counts upwards: 3500000 - 2000000 microseconds is 1.5 seconds.
  vehicle->update(0.1f);
  EXPECT_EQ(hub.bombTimes, (std::vector<float>{1.5f}));
  vehicle->detonateBomb();
  // A client leaves the reports to the server, yet the effects on its own car, the life at 0 and
  // the bomb gone, take place all the same.
  EXPECT_TRUE(network.reports.empty());
  EXPECT_EQ(vehicle->getVehicleLife(), 0.0f) << "the holder explodes";
  EXPECT_FALSE(vehicle->holdsBomb());
}

TEST_F(RaceStateTest, ARespawnWithoutAPointRaisesNotFoundAndMakesAGhost) {
  race({{"racer", game::ports::kInputController}});
  vehicle->setVehicleLife(0.25f, false);
  vehicle->heldByNpc = true;
  // The scene has no respawn point, so the event carries false; life, ghost mode and the release
  // from the NPC must follow regardless.
  vehicle->respawn(1);
  EXPECT_EQ(hub.log, (std::vector<std::string>{"respawned 0"}));
  EXPECT_EQ(vehicle->getVehicleLife(), vehicle->getVehicleMaxLife());
  EXPECT_TRUE(vehicle->isGhost());
  EXPECT_FALSE(vehicle->heldByNpc);
  // race placed the car with unturned axes, so the chassis's forward direction is the world's z
  // and the push can be read there directly.
  pp::Vector4 v = vehicle->chassis()->linearVelocity();
  EXPECT_NEAR(v.z, 10.0f, 1e-4f) << "forward in the chassis frame";
}

TEST_F(RaceStateTest, AHiddenCarLeavesTheWorldAndComesBackWhole) {
  race({{"racer", game::ports::kInputController}});
  pp::World& world = *game::PhysicsWorld::get()->world();
  vehicle->setVehicleLife(0.5f, false);
  vehicle->hide(2.0f);
  EXPECT_FALSE(vehicle->isActive());
  // This car is alone in the world, so the totals must drop to 0: hiding takes out the body and
  // the action that drives it.
  EXPECT_EQ(world.rigidBodyCount(), 0);
  EXPECT_EQ(world.actionCount(), 0);
  EXPECT_EQ(vehicle->getVehicleLife(), vehicle->getVehicleMaxLife());
  vehicle->update(0.5f);
  EXPECT_FLOAT_EQ(vehicle->hideDelay(), 1.5f) << "counted down while hidden";
  // A second hide must not restart the wait or lengthen it: the 1.5 left over stays and the 9 is
  // ignored.
  vehicle->hide(9.0f);
  EXPECT_FLOAT_EQ(vehicle->hideDelay(), 1.5f) << "only a car in the world hides";
  // The test brings the car back by hand before the delay has run out, and the rest of the delay
  // must be cleared with it.
  game::VehicleWheelSet::addToWorld(vehicle);
  EXPECT_TRUE(vehicle->isActive());
  EXPECT_EQ(vehicle->hideDelay(), 0.0f);
  EXPECT_EQ(world.rigidBodyCount(), 1);
  EXPECT_EQ(world.actionCount(), 1);
  EXPECT_EQ(world.phantomCount(), 1);
  // Adding a car that is already in the world has to be a no-op, or its body would be simulated
  // twice.
  game::VehicleWheelSet::addToWorld(vehicle);
  EXPECT_EQ(world.rigidBodyCount(), 1) << "added once";
}

TEST_F(RaceStateTest, TheFinishTimerRunsOnlyWhileTheCarRests) {
  race({{"racer", game::ports::kInputController}});
  auto* camera = new RecordingCamera(vehicle);
  vehicle->setCamera(camera);
  vehicle->playFinishRaceCutscene(1.0f);
  EXPECT_EQ(camera->log, (std::vector<std::string>{"detach 1 0 3.000000"}));
  EXPECT_EQ(driverOf(vehicle)->spins, (std::vector<float>{1.0f}));
  ASSERT_TRUE(vehicle->finishCutSceneRunning());
  // Three seconds are well past the delay of 1, but the timer does not move as long as the car is
  // not at rest.
  frames(3, 1.0f);
  EXPECT_TRUE(vehicle->finishCutSceneRunning()) << "in the air, the car does not rest";
  EXPECT_TRUE(hub.log.empty());
  cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox({20, 0.5f, 20, 0});
  pp::RigidBodyInfo info;
  info.shape = slab.get();
  info.motionType = pp::kMotionFixed;
  cstl::RefPtr<pp::RigidBody> ground = pp::RigidBody::create(info);
  ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(ground.get()));
  vehicle->setTransform(at(0, 3, 0), true, true, true);
  // One step is needed before the car can count as resting: the placement alone sets it down, and
  // the wheels find the slab during the step.
  game::PhysicsWorld::get()->step(1.0f / 60);
  ASSERT_TRUE(vehicle->isResting());
  // Two frames of 0.5 make up the delay of 1, so the event is due on the second. The seconds spent
  // in the air must not have counted, or the first would raise it.
  frames(1, 0.5f);
  EXPECT_TRUE(hub.log.empty());
  frames(1, 0.5f);
  EXPECT_EQ(hub.log, (std::vector<std::string>{"finish"}));
  EXPECT_FALSE(vehicle->finishCutSceneRunning());
  // The slab goes out of the world here because TearDown does not know about it.
  game::PhysicsWorld::get()->removeEntity(ground.get());
  driverOf(vehicle)->kind = game::ports::kAiController;
  vehicle->playFinishRaceCutscene(1.0f);
  EXPECT_FALSE(vehicle->finishCutSceneRunning()) << "only the player's car";
}

TEST_F(RaceStateTest, VolumesGoToTheHubAsThePlayersOrAComputersAndTheRespawnVolumeSplashes) {
  RecordingWater water;
  game::ports::installWater(&water);
  ASSERT_TRUE(game::RenderSettings::create());
  race({{"racer", game::ports::kInputController}, {"rival", game::ports::kAiController}});
  game::RenderSettings& lighting = *game::RenderSettings::get();
  vehicle->onVolumeEnter("tunnel_in", nullptr);
  // The same volume raises a different event for the rival, which carries its index, 1, so the hub
  // can tell the computer's cars apart.
  carAt(1)->onVolumeEnter("tunnel_in", nullptr);
  carAt(1)->onVolumeExit("tunnel_in", nullptr);
  vehicle->onVolumeExit("tunnel_in", nullptr);
  EXPECT_EQ(hub.log, (std::vector<std::string>{"enter tunnel_in", "ai enter tunnel_in 1", "ai leave tunnel_in 1",
                                               "leave tunnel_in"}));
  EXPECT_TRUE(water.kinds.empty()) << "only the respawn volume splashes";
  // The event is still raised when the splash is not possible: a missing ring kind must be passed
  // over without an error.
  vehicle->onVolumeEnter("VOL_RESP", nullptr);
  EXPECT_TRUE(water.kinds.empty()) << "no ring without a \"waterRing\" kind";
  EXPECT_EQ(hub.log.back(), "enter VOL_RESP");
  game::RenderSettingsEIData preset{};
  lighting.presets[0] = &preset;
  lighting.current = 0;
  // The computer's car goes first, while the state is still kOutside, so a change made by it would
  // show at once.
  carAt(1)->onVolumeEnter(game::RenderSettings::kTunnelEntrance, nullptr);
  EXPECT_EQ(lighting.tunnelState, game::RenderSettings::kOutside) << "a computer's car leaves the lighting alone";
  vehicle->onVolumeEnter(game::RenderSettings::kTunnelEntrance, nullptr);
  EXPECT_EQ(lighting.tunnelState, game::RenderSettings::kEntrance) << "the player's car tells the lighting";
  vehicle->onVolumeExit(game::RenderSettings::kTunnelEntrance, nullptr);
  EXPECT_EQ(lighting.tunnelState, game::RenderSettings::kOutside);
  // preset is a local object; the settings must let go of its address before they are destroyed
  // and it goes out of scope.
  lighting.presets[0] = nullptr;
  game::RenderSettings::destroy();
}

TEST_F(RaceStateTest, TheRespawnVolumeRingsTheWaterAboveTheCar) {
  RecordingWater water;
  game::ports::installWater(&water);
  Built pond;
  std::string error;
  ASSERT_TRUE(build("level pond\nprop waterRing ring.obj create 0\nbody ring hull mass=1\n",
                    {{"ring.obj", envtest::obj({{"ring", 0, 0, 0, 0.5f}})}}, &pond, &error))
      << error;
  writeScene({&pond}, "pond.sbf");
  ASSERT_EQ(loadOwn("pond.sbf"), 0);
  // Makes sure the ring kind is in the scene, so that a missing splash below can be blamed on the
  // volume and not on the pond.
  ASSERT_NE(game::EnvironmentImporter::get()->findByName("waterRing"), nullptr);
  race({{"racer", game::ports::kAiController}});
  vehicle->setTransform(at(2, 1, 3), false, true, true);
  // The name is in lower case here and the driver is a computer: neither the spelling nor the kind
  // of driver keeps the ring away.
  vehicle->onVolumeEnter("vol_resp", nullptr);
  ASSERT_EQ(water.kinds.size(), 1u);
  EXPECT_EQ(water.kinds[0], game::EnvironmentImporter::get()->findByName("waterRing"));
  EXPECT_NEAR(water.positions[0].x, 2.0f, 1e-4f);
  EXPECT_NEAR(water.positions[0].y, 2.5f, 1e-4f) << "1.5 above the car";
  EXPECT_NEAR(water.positions[0].z, 3.0f, 1e-4f);
  // The far mesh switches the effects off, so the second entry into the volume must add no ring
  // and the count stays 1.
  vehicle->selectLod(1, 1.0f, nullptr);
  vehicle->onVolumeEnter("vol_resp", nullptr);
  EXPECT_EQ(water.kinds.size(), 1u) << "the far mesh has no effects";
}

// The paint parameters of a car shader, after the eight pass-state records.
struct PaintParams {
  // The values begin at 128, after eight records of 16 bytes, and three slots of 16 follow at 128,
  // 144 and 160, which ends the block at 176.
  static constexpr std::uint32_t kValueSize = 176;
  gfx::Shader::ParamInfo params[3] = {
      {"carColorMain", 1, 0, 128, 16, 0},
      {"carColorDecal1", 1, 0, 144, 16, 0},
      {"decal1Intensity", 1, 0, 160, 16, 0},
  };
};

TEST_F(RaceStateTest, PaintGoesToTheSlotsParametersOfBothMeshes) {
  race({{"racer", game::ports::kInputController}});
  PaintParams table;
  gfx::testing::TestShader shader{table.params, 3, PaintParams::kValueSize};
  std::unique_ptr<gfx::Material> paint(shader.createMaterial());
  ASSERT_NE(paint, nullptr);
  std::vector<gfx::RenderItemData*> items;
  // One material is hung on the items of both meshes, so a single read shows what the car wrote,
  // whichever mesh it came through.
  for (game::VehicleMesh* mesh : vehicle->meshes()->lod)
    for (game::LevelMeshLayer& layer : mesh->mesh.mesh->layers)
      for (std::uint32_t i = 0; i < layer.count; ++i)
        if (gfx::RenderItemData* item = layer.nodes[i].item) {
          item->material = paint.get();
          items.push_back(item);
        }
  ASSERT_FALSE(items.empty());
  auto read = [&](const char* name) {
    // Filled with -1, which no expected colour contains, so a read that writes nothing cannot pass
    // for a result.
    float v[4] = {-1, -1, -1, -1};
    EXPECT_TRUE(paint->getFloatArray(paint->getParamIndex(name), v, 4)) << name;
    return std::vector<float>(v, v + 4);
  };
  auto expectColor = [&](const char* name, std::vector<float> want) {
    std::vector<float> got = read(name);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << name << " " << i;
  };
  // The colour comes in as hue, saturation and lightness: hue 0 gives red and, further down, 1/3
  // gives green. The fourth component is expected to be 0.
  vehicle->setColor(0, 0.0f, 1.0f, 0.5f, true);
  expectColor("carColorMain", {1, 0, 0, 0});
  EXPECT_EQ(read("decal1Intensity")[0], 0.0f) << "the main colour has no intensity";
  vehicle->setColor(1, 1.0f / 3.0f, 1.0f, 0.5f, true);
  expectColor("carColorDecal1", {0, 1, 0, 0});
  EXPECT_EQ(read("decal1Intensity")[0], 1.0f);
  // The last argument drives the decal's intensity, so false must bring it from 1 to 0.
  vehicle->setColor(1, 0.0f, 0.0f, 0.4f, false);
  EXPECT_EQ(read("decal1Intensity")[0], 0.0f);
  // None of these slots has a parameter in this shader, and two are no valid slot at all; the main
  // colour must still be red after them.
  for (int slot : {2, 4, -1}) vehicle->setColor(slot, 0.5f, 1.0f, 0.5f, true);
  expectColor("carColorMain", {1, 0, 0, 0});
  // The meshes live until TearDown but paint dies with this test, so the items must not keep
  // pointing at it.
  for (gfx::RenderItemData* item : items) item->material = nullptr;
}

// A scene of one marker list holding the player marker at (x, 2, 3), placed.
void writePlayerMarker(tools::scene::SceneWriter& w, float x) {
  levelc::MarkerItem m;
  m.name = game::Vehicle::kPlayerMarker;
  m.typeKey = 3;
  m.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 2, 3, 1}}};
  std::uint8_t f = w.addFile("world.dat");
  std::uint16_t list =
      w.addSection({"MarkerCommon", vmrk::IMPORT_MARKER_COMMON::kVersion, f, 0, {}, levelc::markerListBytes({m})});
  std::uint16_t placed = w.addSection({"Marker", vmrk::IMPORT_MARKER_COMMON::kVersion, f, 0, {list}, {0}});
  w.setRootDependencies({list, placed});
  // The placement's bytes contain a reference to the list section, so they are set after both
  // sections have been added to the writer.
  w.setSectionBytes(placed, levelc::markerPlacementBytes(0, w.sectionReference(list), nullptr));
}

TEST_F(RaceStateTest, TheWinnerStandsAtThePlayerMarkerAsAGhostWithTheComputersCarsHidden) {
  ASSERT_TRUE(vmrk::IMPORT_MARKER::create());
  race({{"racer", game::ports::kInputController},
        {"rival", game::ports::kAiController},
        {"remote", game::ports::kNetGhostController}});
  auto* camera = new RecordingCamera(vehicle);
  vehicle->setCamera(camera);
  // Without a marker there is nowhere to stand, so the scene must not start half way: no timer
  // runs and the rival is not hidden.
  vehicle->playWinnerCutscene(2.0f);
  EXPECT_FALSE(vehicle->winnerCutScenePending()) << "nothing without the marker";
  EXPECT_TRUE(carAt(1)->isActive());
  tools::scene::SceneWriter w;
  writePlayerMarker(w, 10);
  write(w, "marker.sbf");
  ASSERT_EQ(loadOwn("marker.sbf"), 0);
  ASSERT_NE(vmrk::IMPORT_MARKER::GetMarkerByName(game::Vehicle::kPlayerMarker), nullptr);
  vehicle->setVehicleLife(0.5f, false);
  // The remote car is hidden and brought back, so it is in the world when the scene starts and its
  // staying there can be checked.
  carAt(2)->hide(4.0f);
  game::VehicleWheelSet::addToWorld(carAt(2));
  vehicle->playWinnerCutscene(2.0f);
  std::uint32_t group = vehicle->systemGroup();
  // The two are set apart on purpose in this scene: chassis and phantom are on the ghost layer 9
  // while the ghost flag itself is off.
  EXPECT_FALSE(vehicle->isGhost());
  EXPECT_EQ(vehicle->chassis()->filterWord(), group << 16 | 9);
  EXPECT_EQ(vehicle->kit().wheelCollide()->phantom()->filterWord(), group << 16 | 9);
  EXPECT_NEAR(vehicle->chassis()->transform().translation.x, 10.0f, 1e-4f);
  EXPECT_EQ(vehicle->getVehicleLife(), vehicle->getVehicleMaxLife());
  EXPECT_EQ(camera->log, (std::vector<std::string>{"winner"}));
  EXPECT_FALSE(carAt(1)->isActive()) << "the computer's car is hidden";
  EXPECT_TRUE(carAt(2)->isActive()) << "a remote player's stays";
  ASSERT_TRUE(vehicle->winnerCutScenePending());
  // 1.5 of the 2 seconds are over, so nothing is raised yet; the next frame passes the mark and
  // the two after it must stay silent.
  frames(1, 1.5f);
  EXPECT_TRUE(hub.log.empty());
  frames(3, 1.0f);
  EXPECT_EQ(hub.log, (std::vector<std::string>{"winner"})) << "once";
  // The scenes that hold the cars and the marker are released first, so the marker manager is
  // still there while they unload.
  handle.reset();
  loaders.clear();
  vmrk::IMPORT_MARKER::destroy();
}

TEST_F(RaceStateTest, PlacingThePlayersCarResetsItsCameraIntoTheGameCamera) {
  ASSERT_TRUE(camera::GameCamera::create());
  race({{"racer", game::ports::kInputController}, {"rival", game::ports::kAiController}});
  auto* seen = new RecordingCamera(vehicle);
  vehicle->setCamera(seen);
  auto* other = new RecordingCamera(carAt(1));
  carAt(1)->setCamera(other);
  vehicle->place(at(0, 4, 0));
  carAt(1)->place(at(6, 4, 0));
  // The order counts: the camera is first put back behind the car and then copied into the game's
  // camera, so the view does not show the old place.
  EXPECT_EQ(seen->log, (std::vector<std::string>{"reset", "apply"}));
  EXPECT_EQ(seen->applied, &camera::GameCamera::get()->camera);
  EXPECT_TRUE(other->log.empty()) << "only the player's camera";
  camera::GameCamera::destroy();
}

TEST_F(RaceStateTest, LockingStopsTheDriversAndPullsTheHandbrake) {
  race({{"racer", game::ports::kInputController}, {"rival", game::ports::kAiController}});
  // Acts on all cars at once, the player's included, and resets each driver's input once so that
  // no held control lives on.
  game::lockVehiclesControllers();
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(carAt(i)->controllerLocked());
    EXPECT_TRUE(carAt(i)->kit().driverStatus.handbrakeButtonPressed);
    EXPECT_EQ(driverOf(carAt(i))->resets, 1);
  }
  game::unlockVehiclesControllers();
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(carAt(i)->controllerLocked());
    EXPECT_FALSE(carAt(i)->kit().driverStatus.handbrakeButtonPressed);
  }
  vehicle->disableAI();
  EXPECT_FALSE(vehicle->controllerLocked()) << "only a computer's car";
  // The rival is made a ghost first to show that disabling its driver locks the controls without
  // moving it to another layer.
  carAt(1)->setGhost(true, 0, 0);
  carAt(1)->disableAI();
  EXPECT_TRUE(carAt(1)->controllerLocked());
  EXPECT_TRUE(carAt(1)->isGhost()) << "its filter is kept";
  vehicle->changeControllerState(true);
  EXPECT_TRUE(vehicle->controllerLocked());
  // The count goes from 1 to 2, so neither the unlocking nor the refused disableAI has reset the
  // input in between.
  EXPECT_EQ(driverOf(vehicle)->resets, 2);
  vehicle->changeControllerState(false);
  EXPECT_FALSE(vehicle->controllerLocked());
}

TEST_F(RaceStateTest, TheVirusRunTakesThePlayersReserveAndTheNameIsCut) {
  race({{"racer", game::ports::kInputController}, {"rival", game::ports::kAiController}});
  vehicle->prepareForVirusRun();
  // The rival gets the same call and keeps its full 5 and its automatic respawn; the preparation
  // is meant for the player's car.
  carAt(1)->prepareForVirusRun();
  EXPECT_EQ(vehicle->getBoostValue(), 0.0f);
  EXPECT_FALSE(vehicle->autoRespawnAllowed());
  EXPECT_EQ(carAt(1)->getBoostValue(), 5.0f);
  EXPECT_TRUE(carAt(1)->autoRespawnAllowed());
  std::string name(300, 'n');
  vehicle->setNickName(name.c_str());
  // Of 300 letters 255 are kept, which leaves room for the closing zero in 256. A null name
  // empties the old one.
  EXPECT_EQ(std::string(vehicle->nickname()), name.substr(0, 255));
  vehicle->setNickName(nullptr);
  EXPECT_STREQ(vehicle->nickname(), "");
}

TEST_F(RaceStateTest, ThePauseAndTheBoostCutStopBoost) {
  race({{"racer", game::ports::kInputController}});
  vehicle->startBoost();
  vehicle->onPause();
  EXPECT_FALSE(vehicle->inBoost());
  EXPECT_EQ(driverOf(vehicle)->resets, 1);
  vehicle->startBoost();
  vehicle->cutBoost();
  EXPECT_FALSE(vehicle->inBoost());
  // Cutting the boost also makes the controller pass over its next input, so a button still held
  // cannot start it again at once.
  EXPECT_TRUE(vehicle->getController()->skipNextInput);
  vehicle->setBoostLevel(0.5f);
  // Whatever its name suggests, the level set above is read back as the countdown to the engine
  // start.
  EXPECT_EQ(vehicle->engineStartCountdown(), 0.5f);
}

TEST_F(RaceStateTest, ResettingThePhysicsStatePutsTheCarBackAtItsLastPlacement) {
  race({{"racer", game::ports::kInputController}});
  vehicle->setTransform(at(3, 4, 5), false, true, true);
  // Moves the body directly, past the car, so the car's remembered placement stays at (3, 4, 5)
  // and is what the reset has to use.
  vehicle->chassis()->setTransform(platform::physics::Transform{});
  vehicle->chassis()->setLinearVelocity({1, 2, 3, 0});
  vehicle->startBoost();
  vehicle->resetPhysicsState();
  pp::Vector4 p = vehicle->chassis()->transform().translation;
  EXPECT_FLOAT_EQ(p.x, 3);
  EXPECT_FLOAT_EQ(p.y, 4);
  EXPECT_FLOAT_EQ(p.z, 5);
  EXPECT_FALSE(vehicle->inBoost());
  EXPECT_EQ(driverOf(vehicle)->resets, 1);
}

TEST_F(RaceStateTest, TheGripOperationsTakeAndGiveBackTheSavedValues) {
  race({{"racer", game::ports::kInputController}});
  pp::VehicleInstance& kit = vehicle->kit();
  // The switches work in opposite senses: false takes the viscosity friction away, while true puts
  // the extra torque in.
  vehicle->setViscosityFriction(false);
  vehicle->setSlipAngles(true);
  vehicle->setExtraTorque(true);
  for (int i = 0; i < kit.wheelCount(); ++i) EXPECT_EQ(kit.data.wheels[static_cast<std::size_t>(i)].viscosityFriction, 0.0f);
  EXPECT_EQ(kit.data.extraTorqueFactor, -0.5f) << "the set-up's value";
  // Giving back must restore 0.25 from a saved copy, since the wheels themselves held 0 in the
  // meantime; the torque returns to 0.
  vehicle->setViscosityFriction(true);
  vehicle->setExtraTorque(false);
  for (int i = 0; i < kit.wheelCount(); ++i)
    EXPECT_EQ(kit.data.wheels[static_cast<std::size_t>(i)].viscosityFriction, 0.25f);
  EXPECT_EQ(kit.data.extraTorqueFactor, 0.0f);
}

}  // namespace
