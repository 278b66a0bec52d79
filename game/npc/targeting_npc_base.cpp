/*
 * Picks the nearest car, checks whether it is still in reach and launches it, with target_ as the
 * state these steps share. A search overwrites target_ and may leave it null, so the range test
 * and the kick act on the latest search or setTarget. Cars are reached through the vehicles port;
 * without it no car is found, in range or kicked.
 */
#include "game/npc/targeting_npc_base.h"

#include <cmath>

#include "app/orn/game_event_manager.h"
#include "game/npc/body_motion.h"
#include "game/ports/vehicles.h"
#include "platform/physics/rigid_body.h"

namespace game::npc {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

std::uint32_t nextId() {
  static std::uint32_t last = 0;
  // Counts from 1 to kIdLimit - 1 and then starts at 1 again, so 0 is never given out.
  last = last + 1 < TargetingNpcBase::kIdLimit ? last + 1 : 1;
  return last;
}

float horizontalDistance(const math::Vector4& a, const math::Vector4& b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

TargetingNpcBase::TargetingNpcBase() : id_(nextId()) {}

math::Vector4 TargetingNpcBase::launchDirection(float a, float b) {
  return {std::cos(b) * std::cos(a), std::sin(b), -std::cos(b) * std::sin(a), 0};
}

float TargetingNpcBase::findNearestVehicle(const math::Vector4& from, float maxYDistance) {
  target_ = nullptr;
  float best = -1;
  ports::Vehicles* vehicles = ports::vehicles();
  if (!vehicles) return best;
  for (int i = 0; i < vehicles->vehicleCount(); ++i) {
    Vehicle* vehicle = vehicles->vehicleAt(i);
    if (!vehicle || vehicles->isGhost(vehicle)) continue;
    math::Vector4 at = vehicles->position(vehicle);
    if (maxYDistance >= 0 && !(std::fabs(at.y - from.y) < maxYDistance)) continue;
    float d = horizontalDistance(at, from);
    if (best < 0 || d < best) {
      best = d;
      target_ = vehicle;
    }
  }
  return best;
}

bool TargetingNpcBase::isTargetInRange(const math::Vector4& from, float radius) const {
  ports::Vehicles* vehicles = ports::vehicles();
  if (!target_ || !vehicles || vehicles->isGhost(target_)) return false;
  if (vehicles->heldByNpc(target_)) return true;
  return horizontalDistance(vehicles->position(target_), from) < radius;
}

void TargetingNpcBase::kickTarget(const math::Vector4& heading, float angleOffset, float kickAngleY,
                                  float kickImpulse) {
  ports::Vehicles* vehicles = ports::vehicles();
  if (!target_ || !vehicles) return;
  math::Vector4 flat = {heading.x, 0, heading.z, 0};
  math::normalize3(flat, flat);
  float h = std::atan2(flat.z, flat.x);
  // launchDirection turns by minus its first angle, so the heading goes in negated. A heading
  // along +z has h = 90 degrees; with no offset or rise the angle is -90 and the result is (0, 0,
  // 1) again. A positive offset turns from +x toward +z.
  math::Vector4 d = launchDirection(-h - angleOffset * kDegreesToRadians, kickAngleY * kDegreesToRadians);
  // The event carries the change of speed, impulse over mass; without a chassis it stays 0 and the
  // event is still sent.
  float dv = 0;
  if (platform::physics::RigidBody* chassis = vehicles->chassis(target_)) {
    chassis->activate();
    chassis->applyLinearImpulse({d.x * kickImpulse, d.y * kickImpulse, d.z * kickImpulse, 0});
    dv = std::fabs(kickImpulse) * inverseMass(*chassis);
  }
  bool local = vehicles->isLocalPlayer(target_);
  if (orn::GameEventManager* hub = orn::GameEventManager::get()) {
    float id = static_cast<float>(id_);
    if (local)
      hub->onPlayerCollidedWithObject(target_, kKickObjectKind, id, dv, 0);
    else
      hub->onAiCollidedWithObject(target_, kKickObjectKind, id, dv, 0);
  }
  if (local) vehicles->playVibration(target_, kKickVibration);
  if (vehicles->aiControlled(target_)) vehicles->requestProfileSwitch(target_);
  vehicles->playSound(target_, kKickSound);
}

}  // namespace game::npc
