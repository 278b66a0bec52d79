// The game's physics step beside raw Bullet doing the same work: one level
// of a 100k-triangle static mesh, 500 dynamic boxes and hulls falling onto
// it and 50 keyframed boxes circling among them, 600 frames of 1/60 s.
// The peer builds the same shapes and broad phase, steps with
// stepSimulation(h, 0), moves its keyframed bodies itself and filters pairs
// with Bullet's own group masks. An iteration is one frame (one step); run
// with --benchmark_enable_random_interleaving=true on a busy machine.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/vels/options.h"
#include "raw_bullet_world.h"
#include "game/physics/game_phys_interaction_object.h"
#include "game/physics/level_physics.h"
#include "game/physics/physics_world.h"

namespace {

namespace pp = platform::physics;

constexpr int kGrid = 224;  // 2 x 224 x 224 = 100,352 triangles
constexpr float kCell = 2.0f;
constexpr int kDynamic = 500;
constexpr int kKeyframed = 50;
constexpr int kFrames = 600;
constexpr int kWarmUp = 60;
constexpr float kStep = 0.016666668f;

// Three floats a vertex and three indices a triangle, hence the divisions by 3 and the strides of
// 12 bytes below.
struct Terrain {
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
};

// Makes 225 x 225 = 50,625 vertices spanning -224 to 224 on both axes, with heights within half a
// unit of zero.
Terrain makeTerrain() {
  Terrain t;
  float half = kGrid * kCell / 2;
  for (int z = 0; z <= kGrid; ++z)
    for (int x = 0; x <= kGrid; ++x) {
      float px = x * kCell - half, pz = z * kCell - half;
      t.vertices.insert(t.vertices.end(), {px, 0.5f * std::sin(px * 0.2f) * std::cos(pz * 0.15f), pz});
    }
  for (std::uint32_t z = 0; z < kGrid; ++z)
    for (std::uint32_t x = 0; x < kGrid; ++x) {
      // A row holds kGrid + 1 vertices, so i + kGrid + 1 is the neighbour along z. The first cell
      // gives (0, 225, 1) and (1, 225, 226), both wound so that their normals point up.
      std::uint32_t i = z * (kGrid + 1) + x;
      t.indices.insert(t.indices.end(), {i, i + kGrid + 1, i + 1, i + 1, i + kGrid + 1, i + kGrid + 2});
    }
  return t;
}

const std::vector<btVector3>& hullPoints() {
  static const std::vector<btVector3> points = {
      {-0.6f, -0.4f, -0.5f}, {0.6f, -0.4f, -0.5f}, {0.5f, -0.4f, 0.6f}, {-0.5f, -0.4f, 0.5f},
      {-0.3f, 0.5f, -0.3f},  {0.4f, 0.5f, -0.2f},  {0.3f, 0.4f, 0.4f},  {-0.2f, 0.6f, 0.2f}};
  return points;
}

// Five layers of 10 x 10 places, 3 apart each way, the lowest at height 4. The integer divisions
// pick row and layer: i = 237 gives (6, 10, -6).
btVector3 dynamicPlace(int i) { return btVector3((i % 10) * 3.0f - 15, 4.0f + (i / 100) * 3.0f, (i / 10 % 10) * 3.0f - 15); }
// 0.1257 is about 2 pi / 50, which spreads the 50 boxes evenly round a circle of radius 12, some
// 1.5 apart.
btVector3 keyframedPlace(int i) { return btVector3(std::cos(i * 0.1257f) * 12, 1.5f, std::sin(i * 0.1257f) * 12); }
// Keyframed boxes circle the centre at 1 rad/s, turning as they go.
btVector3 keyframedVelocity(const btVector3& at) { return btVector3(-at.z(), 0, at.x()); }
constexpr float kKeyframedSpin = 1.0f;

// Counts its calls and does nothing more, so the callbacks add next to nothing to a step.
struct IdleListener final : game::GamePhysInteractionObject {
  void physicsSubStep(float) override { ++subSteps; }
  void prePhysicsSubStep(float) override { ++preSteps; }
  int subSteps = 0, preSteps = 0;
};

void BM_GamePhysicsStep(benchmark::State& state) {
  vels::createRegistry();
  game::PhysicsWorld::create(game::PhysicsWorld::kMemoryBlockSize, game::PhysicsWorld::kStackAreaSize);
  game::PhysicsWorld& physics = *game::PhysicsWorld::get();
  IdleListener listener;
  game::physics::createLevelWorlds(physics, &listener);
  {
    Terrain terrain = makeTerrain();
    cstl::RefPtr<pp::Shape> mesh = pp::Shape::createTriangleMesh(
        terrain.vertices.data(), static_cast<int>(terrain.vertices.size() / 3), terrain.indices.data(),
        static_cast<int>(terrain.indices.size() / 3));
    cstl::RefPtr<pp::Shape> tree = pp::Shape::createBvTree(mesh.get());
    cstl::RefPtr<pp::Shape> cube = pp::Shape::createBox({0.5f, 0.5f, 0.5f, 0});
    std::vector<pp::Vector4> points;
    for (const btVector3& p : hullPoints()) points.push_back({p.x(), p.y(), p.z(), 0});
    cstl::RefPtr<pp::Shape> hull = pp::Shape::createConvexVertices(points.data(), static_cast<int>(points.size()), 0.04f);
    // One info serves all the bodies: each loop sets the fields that differ, and the rest carry
    // over from the body before. The local references go at the end of this block, before the
    // worlds are released.
    pp::RigidBodyInfo info;
    info.shape = tree.get();
    info.motionType = pp::kMotionFixed;
    info.filterWord = pp::GroupFilter::calcFilterInfo(2);
    physics.addEntity(pp::RigidBody::create(info).get());
    for (int i = 0; i < kDynamic; ++i) {
      btVector3 at = dynamicPlace(i);
      // Hulls at odd numbers and cubes at even ones, the same mix as in the raw Bullet run.
      info.shape = i % 2 ? hull.get() : cube.get();
      info.motionType = pp::kMotionDynamic;
      info.filterWord = pp::GroupFilter::calcFilterInfo(4);
      info.transform = pp::Transform::translated(at.x(), at.y(), at.z());
      physics.addEntity(pp::RigidBody::create(info).get());
    }
    for (int i = 0; i < kKeyframed; ++i) {
      btVector3 at = keyframedPlace(i);
      info.shape = cube.get();
      info.motionType = pp::kMotionKeyframed;
      info.filterWord = pp::GroupFilter::calcFilterInfo(3);
      info.transform = pp::Transform::translated(at.x(), at.y(), at.z());
      cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
      physics.addEntity(body.get());
      btVector3 velocity = keyframedVelocity(at);
      body->setLinearVelocity({velocity.x(), 0, velocity.z(), 0});
      body->setAngularVelocity({0, kKeyframedSpin, 0, 0});
    }
  }
  // One second of untimed steps comes first, so allocations made while the world starts up are not
  // counted below.
  for (int i = 0; i < kWarmUp; ++i) physics.step(kStep);
  std::uint64_t allocations = physics.memory().allocationCount();
  for (auto _ : state) physics.step(kStep);
  // Only the allocations since the warm-up count: 1200 over 600 steps would show as 2.
  state.counters["allocs_per_step"] =
      static_cast<double>(physics.memory().allocationCount() - allocations) / static_cast<double>(state.iterations());
  game::physics::releaseLevelWorlds(physics);
  game::PhysicsWorld::destroy();
  vels::destroyRegistry();
}

// Bullet's allocations counted on the way to malloc.
std::uint64_t gPeerAllocations = 0;
void* countingAlloc(std::size_t size) {
  ++gPeerAllocations;
  return std::malloc(size);
}
void countingFree(void* block) { std::free(block); }

void BM_RawBulletStep(benchmark::State& state) {
  // The hooks go in before the first Bullet object and come out after the inner block has
  // destroyed the last one, so no block is freed by a function that does not match its allocation.
  btAlignedAllocSetCustom(&countingAlloc, &countingFree);
  {
    Terrain terrain = makeTerrain();
    // Bullet keeps pointers into the terrain's vectors and copies nothing, so the terrain is
    // declared first and outlives the mesh.
    btTriangleIndexVertexArray array(static_cast<int>(terrain.indices.size() / 3),
                                     reinterpret_cast<int*>(terrain.indices.data()), 12,
                                     static_cast<int>(terrain.vertices.size() / 3), terrain.vertices.data(), 12);
    btBvhTriangleMeshShape mesh(&array, true, true);
    btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
    btConvexHullShape hull;
    // Passing false puts off the bounds, which recalcLocalAabb then works out once for all eight
    // points.
    for (const btVector3& p : hullPoints()) hull.addPoint(p, false);
    hull.recalcLocalAabb();
    hull.setMargin(0.04f);
    // After the shapes, so its bodies go first.
    bench::RawBulletWorld raw;
    btDiscreteDynamicsWorld& world = raw.world();
    std::vector<btRigidBody*> keyframed;
    raw.add(&mesh, 0, btVector3(0, 0, 0));
    for (int i = 0; i < kDynamic; ++i)
      raw.add(i % 2 ? static_cast<btCollisionShape*>(&hull) : &cube, 1, dynamicPlace(i));
    for (int i = 0; i < kKeyframed; ++i) keyframed.push_back(raw.addKinematic(&cube, keyframedPlace(i)));
    auto frame = [&] {
      for (btRigidBody* body : keyframed) {
        btTransform now = body->getWorldTransform();
        // Taking the velocity from the present position keeps each move at right angles to the
        // radius: from (12, 1.5, 0) a frame moves the box 0.2 along z.
        btTransform next(now.getBasis(), now.getOrigin() + keyframedVelocity(now.getOrigin()) * kStep);
        // The spin is multiplied on the left, so it turns about the world's y axis. Normalizing
        // keeps rounding errors from building up over the frames.
        next.setRotation((btQuaternion(btVector3(0, 1, 0), kKeyframedSpin * kStep) * now.getRotation()).normalized());
        body->setWorldTransform(next);
      }
      // With no substeps allowed Bullet takes exactly one step of the time given and keeps no
      // remainder, so a frame is one step as on the game's side.
      world.stepSimulation(kStep, 0, kStep);
    };
    for (int i = 0; i < kWarmUp; ++i) frame();
    std::uint64_t allocations = gPeerAllocations;
    for (auto _ : state) frame();
    state.counters["allocs_per_step"] =
        static_cast<double>(gPeerAllocations - allocations) / static_cast<double>(state.iterations());
  }
  btAlignedAllocSetCustom(nullptr, nullptr);
}

}  // namespace

// The iteration count is fixed so that both sides time the same stretch of the fall and settling.
// Each repetition calls the function again and so starts from a new world.
BENCHMARK(BM_RawBulletStep)->Iterations(kFrames)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_GamePhysicsStep)->Iterations(kFrames)->Unit(benchmark::kMicrosecond)->Repetitions(5);
