// Feeds arbitrary bytes to the physics data reader: it must refuse them or
// build objects that a world can take. What it built is stepped, cast at and
// cloned, so a count or an index the checks let through shows up here.
#include <cstdint>

#include "core/log/log_tracer.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/world.h"

namespace {

namespace pp = platform::physics;

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

// The seeds' action kind: its payload's first byte pushes its system's first body.
class Push : public pp::Action {
 public:
  void applyAction(pp::World&, float) override {
    if (body) body->applyLinearImpulse({0, strength, 0, 0});
  }
  pp::RigidBody* body = nullptr;
  float strength = 0;
};

cstl::RefPtr<pp::Action> readPush(const std::uint8_t* payload, std::uint32_t size, const pp::System& system) {
  if (size < 1) return {};
  cstl::RefPtr<Push> push = pp::create<Push>();
  if (!system.rigidBodies().empty() && system.rigidBodies()[0]->isMoving()) push->body = system.rigidBodies()[0].get();
  push->strength = payload[0] / 64.0f;
  return cstl::RefPtr<pp::Action>(push.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static bool ready = [] {
    vel::registerLogTracer(&quiet);
    return pp::registerActionKind(77, &readPush);
  }();
  (void)ready;
  cstl::RefPtr<pp::PhysicsData> physics = pp::readPhysicsData(data, size);
  if (!physics) return 0;
  pp::WorldCinfo cinfo;
  cinfo.broadPhaseHalfExtent = 2500;
  cinfo.broadPhaseBorderBehaviour = pp::kBorderDoNothing;
  cstl::RefPtr<pp::World> world = pp::World::create(cinfo);
  for (const auto& system : physics->systems()) {
    world->addSystem(*system);
    cstl::RefPtr<pp::System> copy = system->clone();
    if (copy) world->addSystem(*copy);
  }
  for (int i = 0; i < 3; ++i) world->stepOnce(1.0f / 60.0f);
  pp::CastHit hit{};
  world->castRay({0, 100, 0, 0}, {0, -100, 0, 0}, 0, hit);
  for (const auto& shape : physics->shapes()) {
    pp::Vector4 lo, hi;
    shape->getAabb(pp::Transform::identity(), lo, hi);
  }
  return 0;
}
