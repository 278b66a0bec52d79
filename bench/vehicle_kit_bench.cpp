// The vehicle kit's step beside Bullet's own btRaycastVehicle doing the same
// work: nine cars circling at full throttle on a 200 m mesh plane for 600
// steps of 1/60 s. The peer's cars have the same chassis box, mass, wheels,
// hard points, suspension length and springs (Bullet's stiffness acts per
// unit of the whole chassis mass, ours per wheel share: 50 here is 12.5
// there). An iteration is one step. The overhead line runs both worlds in
// one run, in alternating stretches, and reports each one's processor time
// per step and our overhead. The ray lines cast the wheels' rays through the phantom's
// overlaps beside the world's rayTest over the same segments.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <ctime>
#include <memory>
#include <vector>

#include "platform/physics/tests/vehicle_fixture.h"

namespace {

namespace pp = platform::physics;

constexpr int kCars = 9;
constexpr int kSteps = 600;
constexpr int kWarmUp = 30;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kPlane = 200.0f;
constexpr float kSteer = 0.5f;
const physics_test::CarSpec kSpec;

float carX(int i) { return static_cast<float>(i % 3 - 1) * 50.0f; }
float carZ(int i) { return static_cast<float>(i / 3 - 1) * 50.0f; }

struct KitScene {
  KitScene() : world(physics_test::makeWorld(1000.0f)), filter(pp::GroupFilter::create()) {
    world->setCollisionFilter(filter.get());
    plane = physics_test::makeMeshPlane(kPlane);
    world->addRigidBody(plane.get());
    for (int i = 0; i < kCars; ++i) {
      // Each car its own system group, so no ray hits its own chassis.
      std::uint32_t word = pp::GroupFilter::calcFilterInfo(1, static_cast<std::uint32_t>(i + 1));
      cstl::RefPtr<pp::VehicleInstance> car = physics_test::makeCar(kSpec, carX(i), 0.8f, carZ(i), word);
      car->aerodynamics.extraGravity = {0, 0, 0, 0};
      car->init();
      world->addRigidBody(car->chassis());
      car->addToWorld(*world);
      car->driverStatus.positionX = kSteer;
      car->driverStatus.positionY = 1;
      cars.push_back(car);
    }
  }
  ~KitScene() {
    for (auto& car : cars) {
      car->removeFromWorld(*world);
      world->removeRigidBody(car->chassis());
    }
  }
  void step() { world->stepOnce(kStep); }

  cstl::RefPtr<pp::World> world;
  cstl::RefPtr<pp::GroupFilter> filter;
  cstl::RefPtr<pp::RigidBody> plane;
  std::vector<cstl::RefPtr<pp::VehicleInstance>> cars;
};

struct PeerScene {
  PeerScene() : dispatcher(&config), broadphase(btVector3(-1000, -1000, -1000), btVector3(1000, 1000, 1000), 16384) {
    gContactBreakingThreshold = 0.05f;
    world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
    world->setGravity(btVector3(0, -9.8f, 0));
    world->getSolverInfo().m_numIterations = 4;
    world->getSolverInfo().m_tau = 0.6f;
    int cells = static_cast<int>(kPlane / 10);
    float step = kPlane / static_cast<float>(cells), half = kPlane / 2;
    for (int z = 0; z <= cells; ++z)
      for (int x = 0; x <= cells; ++x) vertices.insert(vertices.end(), {x * step - half, 0.0f, z * step - half});
    int row = cells + 1;
    for (int z = 0; z < cells; ++z)
      for (int x = 0; x < cells; ++x) {
        int i = z * row + x;
        indices.insert(indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
      }
    array = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(indices.size() / 3), indices.data(), 12,
                                                         static_cast<int>(vertices.size() / 3), vertices.data(), 12);
    mesh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
    ground = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, mesh.get()));
    world->addRigidBody(ground.get());
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(world.get());
    tuning.m_suspensionStiffness = 50.0f / 4;
    tuning.m_suspensionCompression = tuning.m_suspensionDamping = 3.0f / 4;
    tuning.m_frictionSlip = 1.5f;
    tuning.m_maxSuspensionTravelCm = 100.0f * kSpec.suspensionLength;
    float hx = kSpec.track / 2, hz = kSpec.wheelbase / 2;
    const float at[4][2] = {{hx, hz}, {-hx, hz}, {hx, -hz}, {-hx, -hz}};
    for (int i = 0; i < kCars; ++i) {
      btVector3 inertia(kSpec.mass, kSpec.mass, kSpec.mass);
      btRigidBody::btRigidBodyConstructionInfo info(kSpec.mass, nullptr, &box, inertia);
      info.m_startWorldTransform.setOrigin(btVector3(carX(i), 0.8f, carZ(i)));
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      world->addRigidBody(body.get());
      auto car = std::make_unique<btRaycastVehicle>(tuning, body.get(), raycaster.get());
      car->setCoordinateSystem(0, 1, 2);
      for (int w = 0; w < 4; ++w)
        car->addWheel(btVector3(at[w][0], kSpec.hardPointY, at[w][1]), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                      kSpec.suspensionLength, kSpec.radius, tuning, w < 2);
      world->addAction(car.get());
      bodies.push_back(std::move(body));
      cars.push_back(std::move(car));
    }
  }
  ~PeerScene() {
    for (auto& car : cars) world->removeAction(car.get());
    for (auto& body : bodies) world->removeRigidBody(body.get());
    world->removeRigidBody(ground.get());
  }
  void step() {
    // Full throttle: the default engine's 400 N·m through the second gear's
    // 2 × the primary ratio, a quarter a wheel, at the tyre.
    float force = 400.0f * 2.0f * 8.2467f / 4 / kSpec.radius;
    for (auto& car : cars) {
      for (int w = 0; w < 4; ++w) car->applyEngineForce(force, w);
      car->setSteeringValue(kSteer * 0.785398f, 0);
      car->setSteeringValue(kSteer * 0.785398f, 1);
    }
    world->stepSimulation(kStep, 0, kStep);
  }

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btAxisSweep3 broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::vector<float> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> mesh;
  std::unique_ptr<btRigidBody> ground;
  btBoxShape box{btVector3(0.9f, 0.4f, 2.0f)};
  btRaycastVehicle::btVehicleTuning tuning;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> cars;
};

template <typename Scene>
void runSteps(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < kWarmUp; ++i) scene.step();
  for (auto _ : state) scene.step();
}

void BM_KitStep(benchmark::State& state) { runSteps<KitScene>(state); }
void BM_RaycastVehicleStep(benchmark::State& state) { runSteps<PeerScene>(state); }

// The thread's processor time: both worlds step on this one thread, and on a
// busy machine the wall clock also counts the time others hold the core.
double threadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Both worlds in one run, 60 steps of each in turn until each made kSteps.
void BM_KitOverhead(benchmark::State& state) {
  double kitSeconds = 0, peerSeconds = 0;
  for (auto _ : state) {
    KitScene kit;
    PeerScene peer;
    for (int i = 0; i < kWarmUp; ++i) kit.step(), peer.step();
    for (int done = 0; done < kSteps; done += 60) {
      double start = threadSeconds();
      for (int i = 0; i < 60; ++i) kit.step();
      double middle = threadSeconds();
      for (int i = 0; i < 60; ++i) peer.step();
      kitSeconds += middle - start;
      peerSeconds += threadSeconds() - middle;
    }
  }
  double steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["kit_us_per_step"] = kitSeconds / steps * 1e6;
  state.counters["peer_us_per_step"] = peerSeconds / steps * 1e6;
  state.counters["overhead_percent"] = (kitSeconds / peerSeconds - 1) * 100;
}

// Every wheel ray of the nine cars once an iteration.
void BM_WheelRaysPhantom(benchmark::State& state) {
  KitScene scene;
  for (int i = 0; i < kWarmUp; ++i) scene.step();
  pp::WheelRayHit hit;
  for (auto _ : state)
    for (auto& car : scene.cars)
      for (int w = 0; w < car->wheelCount(); ++w) {
        pp::Vector4 from = car->wheelHardPointWorld(w);
        pp::Vector4 to = {from.x, from.y - kSpec.suspensionLength - kSpec.radius, from.z, 0};
        benchmark::DoNotOptimize(car->wheelCollide()->castRay(from, to, hit, car->chassis()));
      }
  state.SetItemsProcessed(state.iterations() * kCars * 4);
}

void BM_WheelRaysWorld(benchmark::State& state) {
  KitScene scene;
  for (int i = 0; i < kWarmUp; ++i) scene.step();
  pp::CastHit hit;
  for (auto _ : state)
    for (auto& car : scene.cars)
      for (int w = 0; w < car->wheelCount(); ++w) {
        pp::Vector4 from = car->wheelHardPointWorld(w);
        pp::Vector4 to = {from.x, from.y - kSpec.suspensionLength - kSpec.radius, from.z, 0};
        benchmark::DoNotOptimize(scene.world->castRay(from, to, car->chassis()->filterWord(), hit));
      }
  state.SetItemsProcessed(state.iterations() * kCars * 4);
}

BENCHMARK(BM_KitStep)->Iterations(kSteps)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RaycastVehicleStep)->Iterations(kSteps)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KitOverhead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WheelRaysPhantom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelRaysWorld)->Unit(benchmark::kMicrosecond);

}  // namespace
