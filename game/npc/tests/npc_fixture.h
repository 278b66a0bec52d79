#pragma once

// What the people's and animals' scenarios share: test cars on Bullet boxes
// behind the vehicles port, a recording event hub, and a silent sound engine
// whose project logs every event posted by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "core/cstl/ref_object.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/ports/vehicles.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape.h"
#include "platform/physics/system.h"
#include "sound/engine/emitter.h"
#include "sound/engine/event.h"
#include "sound/engine/event_action.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/project.h"
#include "sound/sound_engine.h"
#include "sound/system.h"

namespace game {
class Vehicle;
}

namespace npctest {

namespace pp = platform::physics;
using game::Vehicle;

// A car: a box chassis in the main world and what the port tells of it.
struct TestCar {
  cstl::RefPtr<pp::System> system;
  pp::RigidBody* chassis = nullptr;
  bool ghost = false, held = false, local = false;
  int kind = game::ports::kInputController;
  // The nodes named "grab" about the chassis.
  std::vector<math::Matrix44> grabs;
  std::vector<int> vibrations;
  int profileSwitches = 0;
  std::vector<std::string> sounds;
  int placements = 0;
  bool options[3] = {};
};

inline Vehicle* asVehicle(TestCar& car) { return reinterpret_cast<Vehicle*>(&car); }
inline TestCar& carOf(Vehicle* v) { return *reinterpret_cast<TestCar*>(v); }

class TestVehicles final : public game::ports::Vehicles {
 public:
  game::VehicleEntry* findVehicleEntryByObject(const void*) override { return nullptr; }
  Vehicle* findVehicleByChassis(const pp::RigidBody*) override { return nullptr; }
  void setShownFlag(Vehicle*) override {}
  int vehicleCount() override { return static_cast<int>(cars.size()); }
  Vehicle* vehicleAt(int i) override { return asVehicle(*cars[static_cast<std::size_t>(i)]); }
  math::Vector4 position(Vehicle* v) override {
    pp::Vector4 t = carOf(v).chassis->transform().translation;
    return {t.x, t.y, t.z, 0};
  }
  bool isLocalPlayer(Vehicle* v) override { return carOf(v).local; }
  int controllerKind(Vehicle* v) override { return carOf(v).kind; }
  bool isGhost(Vehicle* v) override { return carOf(v).ghost; }
  bool heldByNpc(Vehicle* v) override { return carOf(v).held; }
  void setHeldByNpc(Vehicle* v, bool held) override { carOf(v).held = held; }
  pp::RigidBody* chassis(Vehicle* v) override { return carOf(v).chassis; }
  pp::System* physicsSystem(Vehicle* v) override { return carOf(v).system.get(); }
  void playVibration(Vehicle* v, int action) override { carOf(v).vibrations.push_back(action); }
  void requestProfileSwitch(Vehicle* v) override { ++carOf(v).profileSwitches; }
  int grabNodes(Vehicle* v, math::Matrix44* out, int capacity) override {
    TestCar& car = carOf(v);
    math::Matrix44 at = game::physics::toMatrix44(car.chassis->transform());
    math::Matrix44::toAffine(at, at);
    int n = 0;
    for (const math::Matrix44& local : car.grabs)
      if (n < capacity) math::Matrix44::multiply(out[n++], local, at);
    return n;
  }
  void setTransform(Vehicle* v, const math::Matrix44& m, bool a, bool b, bool c) override {
    TestCar& car = carOf(v);
    car.chassis->setTransform(game::physics::toHkTransform(m));
    ++car.placements;
    car.options[0] = a;
    car.options[1] = b;
    car.options[2] = c;
  }
  void playSound(Vehicle* v, const char* event) override { carOf(v).sounds.push_back(event); }

  std::vector<TestCar*> cars;
};

struct Hub final : orn::GameEventHandler {
  struct Collision {
    Vehicle* vehicle;
    bool player;
    int kind;
    float id, dv;
    int c;
  };
  void onPlayerHitNpc(Vehicle* v) override { hits.push_back(v); }
  void onPlayerCollidedWithObject(Vehicle* v, int kind, float a, float b, int c) override {
    collisions.push_back({v, true, kind, a, b, c});
  }
  void onAiCollidedWithObject(Vehicle* v, int kind, float a, float b, int c) override {
    collisions.push_back({v, false, kind, a, b, c});
  }
  std::vector<Vehicle*> hits;
  std::vector<Collision> collisions;
};

// The cars of a scenario in the main world and in the port's list.
class Garage {
 public:
  Garage() { game::ports::installVehicles(&vehicles); }
  ~Garage() {
    clear();
    game::ports::installVehicles(nullptr);
  }
  Garage(const Garage&) = delete;
  Garage& operator=(const Garage&) = delete;

  // A 2 x 1 x 4 box of 1000 kg at (x, y, z), in the list.
  TestCar& car(float x, float y, float z, std::uint8_t motion = pp::kMotionBoxInertia) {
    auto c = std::make_unique<TestCar>();
    cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({1, 0.5f, 2, 0});
    pp::RigidBodyInfo info;
    info.shape = box.get();
    info.name = "chassis";
    info.motionType = motion;
    info.mass = motion == pp::kMotionFixed ? 0 : 1000;
    info.transform.translation = {x, y, z, 0};
    cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
    c->system = pp::System::create();
    c->system->addRigidBody(body.get());
    c->chassis = body.get();
    game::PhysicsWorld::get()->addPhysicsSystem(c->system.get());
    cars_.push_back(std::move(c));
    vehicles.cars.push_back(cars_.back().get());
    return *cars_.back();
  }
  // Moves a car, at rest, to the point.
  static void park(TestCar& car, float x, float y, float z) {
    pp::Transform t = car.chassis->transform();
    t.translation = {x, y, z, 0};
    car.chassis->setTransform(t);
    car.chassis->setLinearVelocity({0, 0, 0, 0});
    car.chassis->setAngularVelocity({0, 0, 0, 0});
  }
  void clear() {
    if (game::PhysicsWorld* world = game::PhysicsWorld::get())
      for (auto& car : cars_) world->removePhysicsSystem(car->system.get());
    cars_.clear();
    vehicles.cars.clear();
  }

  TestVehicles vehicles;

 private:
  std::vector<std::unique_ptr<TestCar>> cars_;
};

// Records the events fired on an emitter by the actions they carry.
struct RecordingAction final : sound::engine::EventAction {
  RecordingAction(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  void execute(sound::engine::Emitter&) const override { log->push_back(name); }
  std::string name;
  std::vector<std::string>* log;
};

// A silent sound engine with a project in memory of the named events, each
// of which logs its name when it runs, and of the named game parameters,
// which take any value.
class SoundLog {
 public:
  explicit SoundLog(const std::vector<std::string>& names, const std::vector<std::string>& parameters = {})
      : n_(names.size()) {
    ok = sound::createSystem(mem::getSystemDefaultPool(), sound::kSilentDevice) &&
         sound::SoundEngine::create(64) != nullptr;
    actions_.resize(n_);
    pointers_ = std::make_unique<cstl::Pointer<char>[]>(n_);
    events_ = std::make_unique<sound::engine::Event[]>(n_);
    for (std::size_t i = 0; i < n_; ++i) {
      actions_[i] = std::make_unique<RecordingAction>(names[i], &fired);
      pointers_[i].object = actions_[i].get();
      events_[i].actions = {&pointers_[i], 1};
      events_[i].nameHash = sound::engine::hashName(names[i].c_str());
    }
    std::sort(events_.get(), events_.get() + n_,
              [](const sound::engine::Event& a, const sound::engine::Event& b) { return a.nameHash < b.nameHash; });
    project_.events = {events_.get(), static_cast<std::uint32_t>(n_)};
    parameters_ = std::make_unique<sound::engine::GameParameter[]>(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      parameters_[i].min = -std::numeric_limits<float>::max();
      parameters_[i].max = std::numeric_limits<float>::max();
      parameters_[i].nameHash = sound::engine::hashName(parameters[i].c_str());
    }
    std::sort(parameters_.get(), parameters_.get() + parameters.size(),
              [](const sound::engine::GameParameter& a, const sound::engine::GameParameter& b) {
                return a.nameHash < b.nameHash;
              });
    project_.gameParameters = {parameters_.get(), static_cast<std::uint32_t>(parameters.size())};
    if (ok) sound::setProject(&project_);
  }
  ~SoundLog() {
    if (sound::isEngineCreated()) {
      sound::setProject(nullptr);
      sound::destroyEngine();
    }
    sound::destroySystem();
  }
  SoundLog(const SoundLog&) = delete;
  SoundLog& operator=(const SoundLog&) = delete;

  // What ran since the last call, in order.
  std::vector<std::string> take() {
    sound::updateEngine();
    std::vector<std::string> out;
    out.swap(fired);
    return out;
  }
  // The emitter's position, as the engine holds it.
  static const float* position(std::int32_t emitter) { return sound::getEngine()->emitter(emitter).position; }
  static const float* velocity(std::int32_t emitter) { return sound::getEngine()->emitter(emitter).velocity; }
  // The emitter's value of the named parameter once the engine took it; NaN
  // when the emitter never set it.
  float parameter(std::int32_t emitter, const char* name) {
    sound::updateEngine();
    const sound::engine::GameParameter* p = project_.findGameParameter(sound::engine::hashName(name));
    if (!p || emitter < 0) return std::numeric_limits<float>::quiet_NaN();
    const sound::engine::Emitter& e = sound::getEngine()->emitter(emitter);
    for (const sound::engine::EmitterParameterValue* v = e.parameters.first(); v; v = v->next)
      if (v->parameter == p) return v->value;
    return std::numeric_limits<float>::quiet_NaN();
  }

  bool ok = false;
  std::vector<std::string> fired;

 private:
  std::size_t n_;
  std::vector<std::unique_ptr<RecordingAction>> actions_;
  std::unique_ptr<cstl::Pointer<char>[]> pointers_;
  std::unique_ptr<sound::engine::Event[]> events_;
  std::unique_ptr<sound::engine::GameParameter[]> parameters_;
  sound::engine::Project project_;
};

inline int count(const std::vector<std::string>& log, const std::string& name) {
  return static_cast<int>(std::count(log.begin(), log.end(), name));
}

// A scenario over a level of the environment fixture.
class ScenarioTest : public envtest::EnvironmentSceneTest {
 protected:
  // Runs the scenario twice from the same seed on a fresh level.
  void twice(const std::function<std::string()>& scenario) {
    std::string first = scenario();
    TearDown();
    SetUp();
    std::string second = scenario();
    EXPECT_EQ(first, second) << "the two runs went apart";
    EXPECT_FALSE(first.empty());
  }

  const game::EnvironmentEntry* kind(const char* name) {
    const game::EnvironmentEntry* e = importer().findByName(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
};

}  // namespace npctest
