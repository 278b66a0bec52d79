// The people's hit listeners in the physics step: 32 people of two keyframed
// bodies each (every body listening) stand in a grid on a floor while 9 cars
// drive through them, 600 steps of 1/60 s. The layer's world steps with the
// listeners hearing every touching pair and running the hit test over the
// cars, and without them; the peer is raw Bullet stepping the same world
// with no listeners.
// An iteration is one step.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "game/npc/hittable.h"
#include "game/ports/vehicles.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape.h"
#include "platform/physics/system.h"
#include "platform/physics/world.h"
#include "raw_bullet_world.h"

namespace {

namespace pp = platform::physics;

constexpr int kPeople = 32;
constexpr int kCars = 9;
// Used as the fixed iteration count, so one run covers 600 / 60 = 10 seconds of simulated time.
constexpr int kSteps = 600;
constexpr float kStep = 0.016666668f;
constexpr float kHitSpeed = 5;

// Half extents, as Bullet's boxes take them: the torso is 1.2 high. Centred at 0.6 it spans 0 to
// 1.2, and the head centred at 1.35 spans 1.2 to 1.5, resting on top of it.
const btVector3 kTorso(0.3f, 0.6f, 0.2f);
const btVector3 kHead(0.15f, 0.15f, 0.15f);
const btVector3 kChassis(1.0f, 0.5f, 2.0f);

// Eight columns 4 apart and four rows 6 apart. Person 13 is in column 5 of row 1, which gives x =
// 5 * 4 - 14 = 6 and z = 6.
btVector3 personPlace(int i) { return btVector3((i % 8) * 4.0f - 14, 0.6f, (i / 8) * 6.0f); }
btVector3 headPlace(int i) { return personPlace(i) + btVector3(0, 0.75f, 0); }
btVector3 carPlace(int i) { return btVector3(i * 3.5f - 14, 0.5f, -12); }
// Sideways speed cycles through -2, 0 and 2 while forward speed grows from 14 to 22, so the cars
// spread out instead of moving as one block. Car 4 gets 0 and 18.
btVector3 carVelocity(int i) { return btVector3((i % 3 - 1) * 2.0f, 0, 14.0f + i); }

pp::Vector4 v(const btVector3& b) { return {b.x(), b.y(), b.z(), 0}; }

struct Car {
  cstl::RefPtr<pp::System> system;
};

// Hands out the address of a Car as an opaque game::Vehicle pointer, and physicsSystem casts it
// back. Such a pointer must not be used as a real Vehicle, and it goes stale if the cars vector
// grows.
class BenchVehicles final : public game::ports::Vehicles {
 public:
  game::VehicleEntry* findVehicleEntryByObject(const void*) override { return nullptr; }
  game::Vehicle* findVehicleByChassis(const pp::RigidBody*) override { return nullptr; }
  void setShownFlag(game::Vehicle*) override {}
  int vehicleCount() override { return static_cast<int>(cars.size()); }
  game::Vehicle* vehicleAt(int i) override { return reinterpret_cast<game::Vehicle*>(&cars[static_cast<std::size_t>(i)]); }
  pp::System* physicsSystem(game::Vehicle* vehicle) override { return reinterpret_cast<Car*>(vehicle)->system.get(); }
  std::vector<Car> cars;
};

class Person final : public game::npc::Hittable {
 public:
  explicit Person(pp::System* system) : Hittable(system, kHitSpeed) {}
  bool canBeHit() override { return true; }
  void onHit(float) override { ++hits; }
  long hits = 0;
};

// Builds the same world for both variants; only the creation of the listeners depends on the flag,
// so the difference in step time is their cost.
void layerStep(benchmark::State& state, bool listening) {
  pp::WorldCinfo cinfo;
  cinfo.collisionTolerance = 0.05f;
  cinfo.broadPhaseHalfExtent = 2500;
  cstl::RefPtr<pp::World> world = pp::World::create(cinfo);
  cstl::RefPtr<pp::Shape> floorShape = pp::Shape::createBox({100, 1, 100, 0});
  cstl::RefPtr<pp::Shape> torso = pp::Shape::createBox(v(kTorso));
  cstl::RefPtr<pp::Shape> head = pp::Shape::createBox(v(kHead));
  cstl::RefPtr<pp::Shape> chassis = pp::Shape::createBox(v(kChassis));
  // One info is reused for all the bodies, so a field keeps its value until it is set again. The
  // cars come last because they are the ones that set linearVelocity; people made after them would
  // inherit it.
  pp::RigidBodyInfo info;
  info.shape = floorShape.get();
  info.motionType = pp::kMotionFixed;
  info.transform = pp::Transform::translated(0, -1, 0);
  cstl::RefPtr<pp::RigidBody> floor = pp::RigidBody::create(info);
  world->addRigidBody(floor.get());

  std::vector<cstl::RefPtr<pp::System>> people;
  for (int i = 0; i < kPeople; ++i) {
    people.push_back(pp::System::create());
    info.motionType = pp::kMotionKeyframed;
    info.mass = 0;
    info.shape = torso.get();
    info.transform = pp::Transform::translated(personPlace(i).x(), personPlace(i).y(), personPlace(i).z());
    people.back()->addRigidBody(pp::RigidBody::create(info).get());
    info.shape = head.get();
    info.transform = pp::Transform::translated(headPlace(i).x(), headPlace(i).y(), headPlace(i).z());
    people.back()->addRigidBody(pp::RigidBody::create(info).get());
    world->addSystem(*people.back());
  }
  BenchVehicles vehicles;
  for (int i = 0; i < kCars; ++i) {
    info.motionType = pp::kMotionBoxInertia;
    info.mass = 1000;
    info.shape = chassis.get();
    info.transform = pp::Transform::translated(carPlace(i).x(), carPlace(i).y(), carPlace(i).z());
    info.linearVelocity = v(carVelocity(i));
    vehicles.cars.push_back({pp::System::create()});
    vehicles.cars.back().system->addRigidBody(pp::RigidBody::create(info).get());
    world->addSystem(*vehicles.cars.back().system);
  }
  // Installed once the cars vector has its final size, so the addresses it gives out stay valid
  // during the steps.
  game::ports::installVehicles(&vehicles);
  std::vector<std::unique_ptr<Person>> listeners;
  if (listening)
    for (auto& system : people) listeners.push_back(std::make_unique<Person>(system.get()));

  for (auto _ : state) {
    world->advanceMarker(kStep);
    world->stepOnce(kStep);
  }
  // Summed before the listeners are destroyed, since the counts live in them. Without listeners
  // the vector is empty and the counter shows 0.
  long hits = 0;
  for (const auto& person : listeners) hits += person->hits;
  state.counters["hits"] = static_cast<double>(hits);
  // Taken down in reverse: the listeners go while their systems still exist, then the port is
  // cleared because vehicles is a local, and only then do the bodies leave the world.
  listeners.clear();
  game::ports::installVehicles(nullptr);
  for (auto& system : people)
    for (const auto& body : system->rigidBodies()) world->removeRigidBody(body.get());
  for (auto& car : vehicles.cars)
    for (const auto& body : car.system->rigidBodies()) world->removeRigidBody(body.get());
  world->removeRigidBody(floor.get());
}

void BM_LayerStepWithHitListeners(benchmark::State& state) { layerStep(state, true); }
void BM_LayerStepWithoutListeners(benchmark::State& state) { layerStep(state, false); }

// Uses the same sizes, places, masses and velocities as the layer's world, with kinematic bodies
// in place of the keyframed ones.
void BM_RawBulletStep(benchmark::State& state) {
  btBoxShape floor(btVector3(100, 1, 100));
  btBoxShape torso(kTorso);
  btBoxShape head(kHead);
  btBoxShape chassis(kChassis);
  // After the shapes, so its bodies go first.
  bench::RawBulletWorld raw;
  raw.add(&floor, 0, btVector3(0, -1, 0));
  for (int i = 0; i < kPeople; ++i) {
    raw.addKinematic(&torso, personPlace(i));
    raw.addKinematic(&head, headPlace(i));
  }
  for (int i = 0; i < kCars; ++i) raw.add(&chassis, 1000, carPlace(i))->setLinearVelocity(carVelocity(i));
  // With zero substeps allowed, Bullet takes exactly one step of the given length instead of
  // accumulating time and interpolating, so an iteration is one step here too.
  for (auto _ : state) raw.world().stepSimulation(kStep, 0, kStep);
}

}  // namespace

// The iteration count is fixed because the cost changes as the cars move through the people; each
// variant has to cover the same 600 steps. Every repetition calls the function again and so starts
// from a fresh world.
BENCHMARK(BM_RawBulletStep)->Iterations(kSteps)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_LayerStepWithoutListeners)->Iterations(kSteps)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_LayerStepWithHitListeners)->Iterations(kSteps)->Unit(benchmark::kMicrosecond)->Repetitions(5);
