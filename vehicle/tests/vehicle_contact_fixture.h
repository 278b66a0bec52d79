#pragma once

// Two cars of the car compiler over a mesh floor, driven by controllers that
// note what the car tells them, with a recording event hub, a vibration
// player, a camera that notes its shakes, the sound-event log and a test
// network port; stepped frame by frame as the level does.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "game/physics/body_properties.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/ports/network.h"
#include "game/ports/vehicles.h"
#include "game/npc/tests/npc_fixture.h"
#include "input/vdm/game_vibra_system.h"
#include "input/vdm/joystick_vibra_system.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/controller/vehicle_contact_listener.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace vehicletest {

constexpr float kDt = 1.0f / 60.0f;

// A driver of a given kind with a vibration player, which notes the
// contacts and landings its car reports.
struct NotingController final : game::VehicleController, game::VehicleContactListener {
  NotingController(game::Vehicle* vehicle, int kind) : VehicleController(vehicle), kind(kind) {}
  void resetInput() override {}
  void update(float) override {}
  void updateTransform(float) override {}
  void updateInput(float) override {}
  void afterPhysicsStep(float) override {}
  bool setParameter(int, const char*, int, const char*) override { return false; }
  int getKind() const override { return kind; }
  vdm::JoystickVibraSystem* getVibration() override { return &vibration; }
  void onContactRemoved(const pp::RigidBody* partner, float impulsePerMass) override {
    removed.push_back({partner, impulsePerMass});
  }
  void onLanded(float airTime) override { landings.push_back(airTime); }

  struct Removed {
    const pp::RigidBody* partner;
    float impulsePerMass;
  };
  int kind;
  vdm::JoystickVibraSystem vibration;
  std::vector<Removed> removed;
  std::vector<float> landings;
};

struct ShakingCamera final : game::VehicleCamera {
  using VehicleCamera::VehicleCamera;
  void reset() override {}
  void update(float) override {}
  void startTransition(const game::VehicleCameraPose&, float, const float[2], float) override {}
  void detach(bool, bool, float) override {}
  void startCamera() override {}
  void winnerCamera() override {}
  void startShake(int slot, float strength) override { shakes.push_back({slot, strength}); }
  void stopShake(int) override {}
  void apply(gfx::Camera&) override {}
  bool isSettled() const override { return true; }
  bool setParameter(int, const char*, int, const char*) override { return false; }
  void setInput(inp::Device*, int) override {}
  struct Shake {
    int slot;
    float strength;
  };
  std::vector<Shake> shakes;
};

// What the cars tell the game, as lines "event car args".
struct EventLog final : orn::GameEventHandler {
  void onPlayerCollidedWithObject(game::Vehicle* v, int type, float id, float i, int stars) override {
    collisions.push_back({v, true, type, id, i, stars});
  }
  void onAiCollidedWithObject(game::Vehicle* v, int type, float id, float i, int stars) override {
    collisions.push_back({v, false, type, id, i, stars});
  }
  void onPlayerDamagedAi(game::Vehicle* v, game::Vehicle* other) override { damaged.push_back({v, other}); }
  void onPlayerPassUnderneathCar(game::Vehicle*, int moving) override { underneath.push_back(moving); }
  void onPlayerVirusStatsUpdate(game::Vehicle* v, int a, float b) override { virus.push_back({v, a, b}); }
  void onPlayerLanded(game::Vehicle*, float airTime, float upright) override { landed.push_back({airTime, upright}); }
  void onPlayerRotationFinished(game::Vehicle*, float pitch, float yaw, float roll) override {
    rotations.push_back({pitch, yaw, roll});
  }
  void onPlayerDrifting(game::Vehicle*) override { ++drifts; }
  void onRespawnButtonPressed(game::Vehicle* v, bool a) override { respawns.push_back({v, a}); }
  void onVehicleFlipped(game::Vehicle*) override { ++flips; }

  struct Collision {
    game::Vehicle* vehicle;
    bool player;
    int type;
    float id, intensity;
    int stars;
  };
  struct Virus {
    game::Vehicle* vehicle;
    int a;
    float b;
  };
  struct Landed {
    float airTime, upright;
  };
  struct Rotation {
    float pitch, yaw, roll;
  };
  struct Respawn {
    game::Vehicle* vehicle;
    bool flag;
  };
  std::vector<Collision> collisions;
  std::vector<std::pair<game::Vehicle*, game::Vehicle*>> damaged;
  std::vector<int> underneath;
  std::vector<Virus> virus;
  std::vector<Landed> landed;
  std::vector<Rotation> rotations;
  int drifts = 0;
  std::vector<Respawn> respawns;
  int flips = 0;
};

// A server of a network race whose broadcasts are counted.
struct CountingNetwork final : game::ports::Network {
  int sessionMode() const override { return mode; }
  std::uint32_t findPlayerIdByName(const char* name) const override { return std::string(name) == "player" ? 7 : 8; }
  void broadcastPlayerVirusStatsUpdate(std::uint32_t player, std::int32_t a, float b) override {
    broadcasts.push_back({player, a, b});
  }
  struct Broadcast {
    std::uint32_t player;
    std::int32_t a;
    float b;
  };
  int mode = game::ports::kNoNetworkGame;
  std::vector<Broadcast> broadcasts;
};

// The bomb as the race keeps it: one holder, acquisitions noted. Every other
// question goes to the vehicle importer.
struct BombKeeper final : game::ports::Vehicles {
  explicit BombKeeper(game::ports::Vehicles* cars) : cars(cars) {}
  game::VehicleEntry* findVehicleEntryByObject(const void* object) override {
    return cars->findVehicleEntryByObject(object);
  }
  game::Vehicle* findVehicleByChassis(const pp::RigidBody* body) override { return cars->findVehicleByChassis(body); }
  void setShownFlag(game::Vehicle* vehicle) override { cars->setShownFlag(vehicle); }
  bool holdsBomb(game::Vehicle* v) override { return v == holder; }
  void acquireBomb(game::Vehicle* v) override {
    acquired.push_back(v);
    holder = v;
  }
  game::ports::Vehicles* cars;
  game::Vehicle* holder = nullptr;
  std::vector<game::Vehicle*> acquired;
};

constexpr const char* kHitSounds[] = {
    "play_vehicle_roof_hit",        "play_collision_vehicle_cone",  "play_collision_vehicle_barrel",
    "play_collision_vehicle_ball",  "play_collision_vehicle_dummy", "play_collision_vehicle_stone",
    "play_collision_vehicle_wood",  "play_collision_vehicle_cola",  "play_collision_neon_barrier",
    "play_collision_vehicle_carton_box", "play_collision_vehicle_metal_fence", "play_collision_metal_barell",
    "play_collision_surfboard",     "play_collision_vehicle_metal", "play_collision_plastic_border",
    "play_collision_vehicle_leg",   "play_collision_stolb",         "play_collision_default"};

// The tuning the tests drive the handling with.
inline CarParts tunedParts() {
  CarParts parts;
  game::VehicleGameData& g = parts.game;
  g.jumpSpeed = 6.0f;
  g.airControlActivationHeight = 2.0f;
  g.airControlThresholdScale = 0.5f;
  g.airPitchAngularSpeed = 1.0f;
  g.airRollAngularSpeed = 1.0f;
  g.airYawAngularSpeed = 1.0f;
  g.airReorientVerticalTolerance = 0.2f;
  g.verticalContactThreshold = 0.7f;
  g.verticalContactFriction = 0.1f;
  g.verticalContactRestitution = 0.2f;
  g.playerVsAiBounceFriction = 0.05f;
  g.playerVsAiBounceMassMultiplier = 3.0f;
  g.detectDriftInterval = 0.5f;
  g.detectDriftTolerance = 0.95f;
  g.detectDriftMinSpeed = 30.0f;
  g.reorientStrength[0] = 0.3f;
  g.reorientStrength[1] = 0.2f;
  g.reorientDamping[0] = 0.05f;
  g.reorientDamping[1] = 0.04f;
  return parts;
}

class ContactSceneTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    VehicleSceneTest::SetUp();
    CarParts parts = tunedParts();
    if (tune) tune(parts);
    writeCars("cars.sbf", {car("player", parts), car("rival", parts)});
    ASSERT_EQ(load("cars.sbf", false), 0);
    ASSERT_EQ(importer().count(), 2u);
    player = carAt(0);
    rival = carAt(1);
    playerDriver = new NotingController(player, game::ports::kInputController);
    rivalDriver = new NotingController(rival, game::ports::kAiController);
    player->setController(playerDriver);
    rival->setController(rivalDriver);
    camera = new ShakingCamera(player);
    player->setCamera(camera);
    ASSERT_TRUE(orn::GameEventManager::create());
    orn::GameEventManager::get()->addHandler(&log);
    ASSERT_TRUE(vdm::GameVibraSystem::create());
    for (int n = 0; n < 8; ++n) {
      actions[n] = {};
      actions[n].Action = n;
      actions[n].MaxPowerB = 200;
      actions[n].RotateTimeB = 0.2f;
      ASSERT_TRUE(vdm::GameVibraSystem::get()->OnDataImport(&actions[n], nullptr));
    }
    floor = physics_test::makeMeshPlane(200.0f, 20);
    ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(floor.get()));
    // Both come loaded at one place: the rival leaves first, or the player's snap finds its roof.
    park(rival, 20, 0);
    park(player, 0, 0);
  }
  void TearDown() override {
    game::PhysicsWorld* world = game::PhysicsWorld::get();
    for (auto& body : props)
      if (body->world()) world->removeEntity(body.get());
    props.clear();
    if (floor) world->removeEntity(floor.get());
    floor.reset();
    vdm::GameVibraSystem::destroy();
    orn::GameEventManager::destroy();
    game::ports::installNetwork(&net);
    VehicleSceneTest::TearDown();
  }

  static math::Matrix44 at(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

  // Stands the car on its springs on the floor at (x, z), state reset.
  static void park(game::Vehicle* car, float x, float z) { car->setTransform(at(x, 3, z), true, true, true); }

  // A box in the world, in the test's list; fixed ones have no mass.
  pp::RigidBody* prop(float hx, float hy, float hz, const pp::Transform& placed, std::uint8_t motion,
                      float mass = 100.0f) {
    cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({hx, hy, hz, 0});
    pp::RigidBodyInfo info;
    info.shape = box.get();
    info.transform = placed;
    info.motionType = motion;
    info.mass = motion == pp::kMotionFixed ? 0 : mass;
    info.restitution = 0;
    props.push_back(pp::RigidBody::create(info));
    EXPECT_TRUE(game::PhysicsWorld::get()->addEntity(props.back().get()));
    return props.back().get();
  }

  static void setInt(pp::RigidBody* body, const char* name, int value) {
    game::physics::setBodyProperty(*body, name, static_cast<std::uint32_t>(value));
  }
  static void setFloat(pp::RigidBody* body, const char* name, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    game::physics::setBodyProperty(*body, name, bits);
  }

  // One fixed physics step as the level runs it, the cars' step and controls first.
  void step() {
    for (game::Vehicle* car : {player, rival}) {
      car->setThrottle(kDt);
      car->setControllerValue(kDt);
    }
    game::PhysicsWorld::get()->stepWorldOnce();
  }
  // Steps and then the cars' frame updates, n times.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      step();
      for (game::Vehicle* car : {player, rival}) car->update(kDt);
    }
  }

  // Whether the vibration action was started since the last call.
  bool vibrated(int n) {
    bool played = actions[n].PatternActive != 0;
    actions[n].PatternActive = 0;
    return played;
  }

  // Set before SetUp: changes both cars' parts before they are written.
  std::function<void(CarParts&)> tune;
  game::Vehicle* player = nullptr;
  game::Vehicle* rival = nullptr;
  NotingController* playerDriver = nullptr;
  NotingController* rivalDriver = nullptr;
  ShakingCamera* camera = nullptr;
  EventLog log;
  vdm::VibraActionData actions[8];
  cstl::RefPtr<pp::RigidBody> floor;
  std::vector<cstl::RefPtr<pp::RigidBody>> props;
};

}  // namespace vehicletest
