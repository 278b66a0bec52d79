// The walk over the contact manifolds after each step beside the same world
// without it: 100 fixed fences of three planks, each plank marked breakable
// (too high to break), and 200 loose boxes and hulls with collision
// listeners falling onto the fences and a floor, 600 steps of 1/60 s. The
// layer's world is stepped with the walk and with nothing to walk for;
// the peer is raw Bullet with the same shapes, broad phase and solver. An
// iteration is one step.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <vector>

#include "raw_bullet_world.h"
#include "platform/physics/break_off_parts.h"
#include "platform/physics/world.h"

namespace {

namespace pp = platform::physics;

// The grid in fencePlace is ten by ten, so 100 fences fill it exactly; more would run on into
// further rows along z. Props number twice the fences so that propPlace drops two on each one.
constexpr int kFences = 100;
constexpr int kProps = 200;
constexpr int kSteps = 600;
constexpr float kStep = 0.016666668f;
constexpr float kUnbreakable = 1e9f;

// Column i % 10 and row i / 10 give a grid with 6 units between centres, running from -27 to 27 on
// x and z. Fence 57 stands at (7 * 6 - 27, 1, 5 * 6 - 27) = (15, 1, 3). The division must stay an
// integer one, or the rows would smear along z.
btVector3 fencePlace(int i) { return btVector3((i % 10) * 6.0f - 27, 1, (i / 10) * 6.0f - 27); }
// Prop i belongs to fence i % 100, and i / 100 picks the lower or the upper drop. Over fence 57 at
// (15, 1, 3), prop 57 starts at (14.25, 3.5, 3.3) and prop 157 at (15.75, 5, 3.3), so the two land
// at different times and places.
btVector3 propPlace(int i) {
  btVector3 at = fencePlace(i % kFences);
  return at + btVector3((i / kFences) * 1.5f - 0.75f, 2.5f + (i / kFences) * 1.5f, 0.3f);
}
// Half extents, as btBoxShape takes them: a plank is 1 wide, so centres 1.1 apart leave gaps of
// 0.1 between neighbours.
const btVector3 kPlank(0.5f, 1.0f, 0.1f);
const float kPlankOffsets[3] = {-1.1f, 0, 1.1f};
const btVector3 kHullPoints[] = {{-0.3f, -0.2f, -0.25f}, {0.3f, -0.2f, -0.25f}, {0.25f, -0.2f, 0.3f},
                                 {-0.25f, -0.2f, 0.25f}, {-0.15f, 0.25f, -0.15f}, {0.2f, 0.25f, -0.1f},
                                 {0.15f, 0.2f, 0.2f},    {-0.1f, 0.3f, 0.1f}};

struct Counting final : pp::CollisionListener {
  void contactProcessCallback(const pp::ContactEvent& event) override { points += event.count; }
  long points = 0;
};

struct NoBreaks final : pp::BreakOffPartsListener {
  int breakOffSubPart(const pp::BreakOffEvent&, pp::BreakOffKeys&, pp::BreakOffBodies&) override {
    return kFailure;
  }
};

pp::Vector4 v(const btVector3& b) { return {b.x(), b.y(), b.z(), 0}; }

// The order of the locals matters on the way out. The bodies are released before the listener
// whose address they were given, the util before the breaker it was created with, and the world
// last.
void layerStep(benchmark::State& state, bool reactions) {
  pp::WorldCinfo cinfo;
  cinfo.collisionTolerance = 0.05f;
  cinfo.broadPhaseHalfExtent = 2500;
  cstl::RefPtr<pp::World> world = pp::World::create(cinfo);
  NoBreaks breaker;
  cstl::RefPtr<pp::BreakOffPartsUtil> util;
  if (reactions) util = pp::BreakOffPartsUtil::create(*world, &breaker);
  Counting listener;
  std::vector<cstl::RefPtr<pp::RigidBody>> bodies;
  cstl::RefPtr<pp::Shape> floor = pp::Shape::createBox({100, 1, 100, 0});
  // One info is reused for every body, so a field keeps its value until it is set again: the
  // fences are fixed only because the floor set motionType, and the props must change it.
  pp::RigidBodyInfo info;
  info.shape = floor.get();
  info.motionType = pp::kMotionFixed;
  info.transform = pp::Transform::translated(0, -1, 0);
  bodies.push_back(pp::RigidBody::create(info));
  cstl::RefPtr<pp::Shape> plank = pp::Shape::createBox(v(kPlank));
  std::vector<cstl::RefPtr<pp::Shape>> planks;
  for (float x : kPlankOffsets) planks.push_back(pp::Shape::createConvexTranslate(plank.get(), {x, 0, 0, 0}));
  pp::Shape* children[] = {planks[0].get(), planks[1].get(), planks[2].get()};
  cstl::RefPtr<pp::Shape> fence = pp::Shape::createList(children, 3);
  for (int i = 0; i < kFences; ++i) {
    info.shape = fence.get();
    info.transform = pp::Transform::translated(fencePlace(i).x(), fencePlace(i).y(), fencePlace(i).z());
    bodies.push_back(pp::RigidBody::create(info));
    // Keys 0 to 2 stand for the three planks, so this bound has to follow the child count given to
    // createList.
    if (util)
      for (int key = 0; key < 3; ++key) util->markPart(bodies.back().get(), key, kUnbreakable);
  }
  cstl::RefPtr<pp::Shape> cube = pp::Shape::createBox({0.3f, 0.3f, 0.3f, 0});
  std::vector<pp::Vector4> points;
  for (const btVector3& p : kHullPoints) points.push_back(v(p));
  cstl::RefPtr<pp::Shape> hull = pp::Shape::createConvexVertices(points.data(), static_cast<int>(points.size()), 0.04f);
  for (int i = 0; i < kProps; ++i) {
    // Fence i gets props i and i + 100, whose numbers have the same parity, so each fence is hit
    // by two cubes or by two hulls, never one of each.
    info.shape = i % 2 ? hull.get() : cube.get();
    info.motionType = pp::kMotionDynamic;
    info.transform = pp::Transform::translated(propPlace(i).x(), propPlace(i).y(), propPlace(i).z());
    bodies.push_back(pp::RigidBody::create(info));
    if (reactions) bodies.back()->addCollisionListener(&listener);
  }
  for (const auto& body : bodies) world->addRigidBody(body.get());
  // Only the stepping is timed. The world carries on from one iteration to the next, so the early
  // steps are free fall and the later ones hold the contacts.
  for (auto _ : state) {
    world->advanceMarker(kStep);
    world->stepOnce(kStep);
  }
  // Stays 0 in the run without reactions, since the listener is then attached to no body.
  state.counters["contact_points_heard"] = static_cast<double>(listener.points);
  for (const auto& body : bodies) world->removeRigidBody(body.get());
}

void BM_LayerStepWithContactWalk(benchmark::State& state) { layerStep(state, true); }
void BM_LayerStepWithNothingToWalk(benchmark::State& state) { layerStep(state, false); }

void BM_RawBulletStep(benchmark::State& state) {
  btBoxShape floor(btVector3(100, 1, 100));
  btBoxShape plank(kPlank);
  btCompoundShape fence(true, 3);
  for (float x : kPlankOffsets) fence.addChildShape(btTransform(btMatrix3x3::getIdentity(), btVector3(x, 0, 0)), &plank);
  btBoxShape cube(btVector3(0.3f, 0.3f, 0.3f));
  btConvexHullShape hull;
  // Passing false puts off the bounding box, which is worked out once by recalcLocalAabb. That
  // call comes after setMargin because the cached box includes the margin.
  for (const btVector3& p : kHullPoints) hull.addPoint(p, false);
  hull.setMargin(0.04f);
  hull.recalcLocalAabb();
  // After the shapes, so its bodies go first.
  bench::RawBulletWorld raw;
  raw.add(&floor, 0, btVector3(0, -1, 0));
  for (int i = 0; i < kFences; ++i) raw.add(&fence, 0, fencePlace(i));
  // The cast gives both branches the base pointer type; a hull pointer and a box pointer have no
  // common type for the conditional otherwise.
  for (int i = 0; i < kProps; ++i) raw.add(i % 2 ? static_cast<btCollisionShape*>(&hull) : &cube, 1, propPlace(i));
  // With zero substeps Bullet advances by exactly the time passed in, without accumulating or
  // interpolating, so one iteration is one solver step as in the layer's loop.
  for (auto _ : state) raw.world().stepSimulation(kStep, 0, kStep);
}

}  // namespace

// The iteration count is fixed because the cost changes as the props fall and settle; a count
// chosen by the library would time different stretches of the fall. Each repetition calls the
// function again and so starts from a newly built world.
BENCHMARK(BM_RawBulletStep)->Iterations(kSteps)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_LayerStepWithNothingToWalk)->Iterations(kSteps)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_LayerStepWithContactWalk)->Iterations(kSteps)->Unit(benchmark::kMicrosecond)->Repetitions(5);
