#include "game/npc/hittable.h"

#include <cmath>

#include "app/orn/game_event_manager.h"
#include "game/npc/body_motion.h"
#include "game/ports/vehicles.h"
#include "platform/physics/world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/system.h"

namespace game::npc {

namespace {

// The speed the body brought into the contact. The listeners hear of a
// contact after the step that answered it, so the pair's own impulses are
// taken back out of the body's velocity; they push the first body along the
// normals and the second against them.
float speedOf(const platform::physics::RigidBody& body, const platform::physics::ContactEvent& event) {
  platform::physics::Vector4 v = body.linearVelocity();
  float back = (event.bodies[0] == &body ? -1.0f : 1.0f) * inverseMass(body);
  for (int i = 0; i < event.count; ++i) {
    const platform::physics::ContactPoint& p = event.points[i];
    v.x += back * p.impulse * p.normal.x;
    v.y += back * p.impulse * p.normal.y;
    v.z += back * p.impulse * p.normal.z;
  }
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

Hittable::Hittable(platform::physics::System* system, float hitSpeed) : system_(system), hitSpeed_(hitSpeed) {
  if (!system_) return;
  for (const auto& body : system_->rigidBodies()) body->addCollisionListener(this);
}

Hittable::~Hittable() {
  if (!system_) return;
  for (const auto& body : system_->rigidBodies()) body->removeCollisionListener(this);
}

void Hittable::contactProcessCallback(const platform::physics::ContactEvent& event) {
  if (!canBeHit()) return;
  ports::Vehicles* vehicles = ports::vehicles();
  if (!vehicles) return;
  for (int i = 0; i < vehicles->vehicleCount(); ++i) {
    Vehicle* vehicle = vehicles->vehicleAt(i);
    platform::physics::System* bodies = vehicle ? vehicles->physicsSystem(vehicle) : nullptr;
    if (!bodies) continue;
    for (const auto& body : bodies->rigidBodies()) {
      if (event.bodies[0] != body.get() && event.bodies[1] != body.get()) continue;
      float speed = speedOf(*body, event);
      if (!(speed > hitSpeed_)) continue;
      onHit(speed);
      if (vehicles->isLocalPlayer(vehicle))
        if (orn::GameEventManager* hub = orn::GameEventManager::get()) hub->onPlayerHitNpc(vehicle);
      return;
    }
  }
}

}  // namespace game::npc
