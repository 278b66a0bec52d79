// What the airborne handling asks of the world every step for every car: the
// ground probe (the chassis box scaled by 0.8, swept 50 m down) and the
// overhead ray (5 m up), for nine cars standing on a 200 m mesh plane with
// their kit cars, beside Bullet's plain rayTest over the same two lengths
// from the same points in the same world. An iteration is one step's worth
// for all nine; the "car" counter is the time per car.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <vector>

#include "platform/physics/tests/vehicle_fixture.h"

namespace {

namespace pp = platform::physics;

constexpr int kCars = 9;
constexpr float kPlane = 200.0f;
constexpr float kProbe = 50.0f;
constexpr float kOverhead = 5.0f;

struct ProbeScene {
  ProbeScene() : world(physics_test::makeWorld(1000.0f)), filter(pp::GroupFilter::create()) {
    world->setCollisionFilter(filter.get());
    plane = physics_test::makeMeshPlane(kPlane);
    world->addRigidBody(plane.get());
    probe = pp::Shape::createBox({0.9f * 0.8f, 0.4f * 0.8f, 2.0f * 0.8f, 0});
    for (int i = 0; i < kCars; ++i) {
      std::uint32_t word = pp::GroupFilter::calcFilterInfo(1, static_cast<std::uint32_t>(i + 1));
      float x = static_cast<float>(i % 3 - 1) * 50.0f, z = static_cast<float>(i / 3 - 1) * 50.0f;
      cstl::RefPtr<pp::VehicleInstance> car = physics_test::makeCar(physics_test::CarSpec{}, x, 1.05f, z, word);
      car->init();
      world->addRigidBody(car->chassis());
      car->addToWorld(*world);
      cars.push_back(car);
    }
    for (int i = 0; i < 30; ++i) world->stepOnce(1.0f / 60.0f);
  }
  ~ProbeScene() {
    for (auto& car : cars) {
      car->removeFromWorld(*world);
      world->removeRigidBody(car->chassis());
    }
  }

  cstl::RefPtr<pp::World> world;
  cstl::RefPtr<pp::GroupFilter> filter;
  cstl::RefPtr<pp::RigidBody> plane;
  cstl::RefPtr<pp::Shape> probe;
  std::vector<cstl::RefPtr<pp::VehicleInstance>> cars;
};

void perCar(benchmark::State& state) {
  state.counters["car"] =
      benchmark::Counter(kCars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GroundProbeAndOverheadRay(benchmark::State& state) {
  ProbeScene scene;
  int hits = 0;
  for (auto _ : state) {
    for (auto& car : scene.cars) {
      pp::RigidBody* chassis = car->chassis();
      pp::Transform at = chassis->transform();
      pp::Vector4 down = at.translation, up = at.translation;
      down.y -= kProbe;
      up.y += kOverhead;
      pp::CastHit hit;
      hits += scene.world->linearCast(*scene.probe, at, down, chassis->filterWord(), hit);
      hits += scene.world->castRay(at.translation, up, chassis->filterWord(), hit);
    }
  }
  benchmark::DoNotOptimize(hits);
  perCar(state);
}

void BM_PeerRayTest(benchmark::State& state) {
  ProbeScene scene;
  btDiscreteDynamicsWorld* world = scene.world->native();
  int hits = 0;
  for (auto _ : state) {
    for (auto& car : scene.cars) {
      pp::Vector4 p = car->chassis()->position();
      btVector3 from(p.x, p.y, p.z);
      btCollisionWorld::ClosestRayResultCallback down(from, from - btVector3(0, kProbe, 0));
      world->rayTest(from, from - btVector3(0, kProbe, 0), down);
      btCollisionWorld::ClosestRayResultCallback up(from, from + btVector3(0, kOverhead, 0));
      world->rayTest(from, from + btVector3(0, kOverhead, 0), up);
      hits += down.hasHit() + up.hasHit();
    }
  }
  benchmark::DoNotOptimize(hits);
  perCar(state);
}

BENCHMARK(BM_GroundProbeAndOverheadRay);
BENCHMARK(BM_PeerRayTest);

}  // namespace
