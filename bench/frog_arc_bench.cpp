// The frog's landing search: the test arcs of 360 directions (jumps of 6 to
// 20 m, up to 2d/3 rays each) marched through the game's ray cast over a
// ground and 40 boxes, beside raw Bullet's rayTest with a closest-hit
// callback on the very same segments in a world of the same shapes.
// An iteration is one sweep of all arcs; the counter is rays per ms.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

#include "app/vels/options.h"
#include "game/npc/frog.h"
#include "game/physics/level_physics.h"
#include "game/physics/physics_world.h"
#include "platform/physics/group_filter.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape.h"
#include "raw_bullet_world.h"

namespace {

namespace pp = platform::physics;

constexpr int kArcs = 360;
constexpr int kBoxes = 40;
constexpr float kHeightKoef = 0.5f;
const btVector3 kGroundHalf(100, 1, 100);
const btVector3 kBoxHalf(1, 1.5f, 1);

// Boxes wind around the origin 0.61 rad apart, at radii of 4 to 19 m that repeat every seven
// boxes: i = 9 gives 5.49 rad and 4 + 2 * 2.5 = 9 m. The centre height equals the box's half
// height, so each box stands on the ground's top face at y = 0.
btVector3 boxPlace(int i) {
  float a = static_cast<float>(i) * 0.61f, r = 4.0f + static_cast<float>(i % 7) * 2.5f;
  return btVector3(std::cos(a) * r, 1.5f, std::sin(a) * r);
}
// Lengths cycle through 6 to 20 m every 15 directions, so neighbouring arcs differ in length and
// in ray count.
float jumpOf(int i) { return 6.0f + static_cast<float>(i % 15); }
math::Vector4 directionOf(int i) {
  float a = static_cast<float>(i) * 0.017453292f;
  return {std::cos(a), 0, std::sin(a), 0};
}
// 0.1 m above the ground's top and clear of the boxes, the nearest of which are centred 4 m from
// the origin, so the first ray starts outside every shape.
const math::Vector4 kStart = {0.3f, 0.1f, 0.2f, 0};

// The arc's sample points, the frog's formula, start first.
std::vector<btVector3> samples(int i) {
  float d = jumpOf(i), k = kHeightKoef;
  math::Vector4 dir = directionOf(i);
  std::vector<btVector3> out{btVector3(kStart.x, kStart.y, kStart.z)};
  // The arc is followed to twice the jump length, well past the point where it returns to the
  // start height, so that it also reaches ground lying lower than the start.
  for (int s = 1; game::npc::Frog::kArcStep * static_cast<float>(s) <= 2 * d; ++s) {
    float o = game::npc::Frog::kArcStep * static_cast<float>(s);
    // A parabola that is 0 at o = 0 and o = d and peaks at k * d halfway. For d = 6 and k = 0.5 it
    // reaches 3 m at o = 3, is back at 0 at o = 6 and is 24 m below the start at o = 12.
    float h = k * d - (4 * k / d) * (o - d * 0.5f) * (o - d * 0.5f);
    out.emplace_back(kStart.x + dir.x * o, kStart.y + h, kStart.z + dir.z * o);
  }
  return out;
}

void BM_FrogArcThroughGameRayCast(benchmark::State& state) {
  vels::createRegistry();
  game::PhysicsWorld::create(game::PhysicsWorld::kMemoryBlockSize, game::PhysicsWorld::kStackAreaSize);
  game::PhysicsWorld& physics = *game::PhysicsWorld::get();
  game::physics::createLevelWorlds(physics, nullptr);
  {
    // The inner block ends before the worlds are released, so these two local shape references are
    // gone by then.
    cstl::RefPtr<pp::Shape> ground = pp::Shape::createBox({kGroundHalf.x(), kGroundHalf.y(), kGroundHalf.z(), 0});
    cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({kBoxHalf.x(), kBoxHalf.y(), kBoxHalf.z(), 0});
    pp::RigidBodyInfo info;
    info.shape = ground.get();
    info.motionType = pp::kMotionFixed;
    info.filterWord = pp::GroupFilter::calcFilterInfo(2);
    info.transform = pp::Transform::translated(0, -1, 0);
    physics.addEntity(pp::RigidBody::create(info).get());
    // Only shape and transform change from here on; the fixed motion type and the filter word set
    // for the ground carry over to the boxes.
    info.shape = box.get();
    for (int i = 0; i < kBoxes; ++i) {
      btVector3 at = boxPlace(i);
      info.transform = pp::Transform::translated(at.x(), at.y(), at.z());
      physics.addEntity(pp::RigidBody::create(info).get());
    }
  }
  long rays = 0, hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kArcs; ++i) {
      game::PhysicsRayHit hit{};
      float o = 0;
      bool found = game::npc::Frog::marchArc(physics, kStart, directionOf(i), jumpOf(i), kHeightKoef, &hit, &o);
      hits += found;
      // A found arc counts the steps up to the distance marchArc gave back; an arc without a hit
      // counts every segment, one fewer than its sample points.
      rays += found ? static_cast<long>(o / game::npc::Frog::kArcStep) : static_cast<long>(samples(i).size() - 1);
    }
  }
  // kIsRate divides by the measured seconds, so dividing by 1000 first gives rays per millisecond:
  // 5,000,000 rays in 2 s show as 2500.
  state.counters["rays_per_ms"] = benchmark::Counter(static_cast<double>(rays) / 1000.0, benchmark::Counter::kIsRate);
  // Arcs per sweep that hit something, at most 360. Comparing it with the other benchmark's value
  // tells whether both searches ended equally many arcs early.
  state.counters["hit_arcs"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  game::physics::releaseLevelWorlds(physics);
  game::PhysicsWorld::destroy();
  vels::destroyRegistry();
}

void BM_FrogArcThroughRawBulletRayTest(benchmark::State& state) {
  bench::RawBulletWorld raw;
  btBoxShape ground(kGroundHalf), box(kBoxHalf);
  raw.add(&ground, 0, btVector3(0, -1, 0));
  for (int i = 0; i < kBoxes; ++i) raw.add(&box, 0, boxPlace(i));
  // No simulation step runs here, so the bounds that rayTest's broadphase relies on are refreshed
  // by hand once all bodies are placed.
  raw.world().updateAabbs();
  std::vector<std::vector<btVector3>> arcs;
  // The points are computed before the timed loop, which leaves only the ray tests and their
  // callbacks in the measurement.
  for (int i = 0; i < kArcs; ++i) arcs.push_back(samples(i));
  long rays = 0, hits = 0;
  for (auto _ : state) {
    for (const auto& points : arcs) {
      for (std::size_t s = 1; s < points.size(); ++s) {
        // The callback keeps the closest hit fraction found so far, so each segment needs a new
        // one; a reused one would carry an earlier hit into the next test.
        btCollisionWorld::ClosestRayResultCallback cb(points[s - 1], points[s]);
        raw.world().rayTest(points[s - 1], points[s], cb);
        ++rays;
        if (cb.hasHit()) {
          ++hits;
          benchmark::DoNotOptimize(cb.m_hitPointWorld);
          // Leaves this arc only. The segment that hit has already been counted as a ray.
          break;
        }
      }
    }
  }
  state.counters["rays_per_ms"] = benchmark::Counter(static_cast<double>(rays) / 1000.0, benchmark::Counter::kIsRate);
  state.counters["hit_arcs"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_FrogArcThroughGameRayCast)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FrogArcThroughRawBulletRayTest)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace


