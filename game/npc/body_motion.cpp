/*
 * Takes a car's speed from the length of its chassis's full velocity, vertical part included, and
 * flattens directions by zeroing y before normalizing, so a slope doesn't shorten them.
 */
#include "game/npc/body_motion.h"

#include <cmath>

#include "game/ports/vehicles.h"

namespace game::npc {

float vehicleSpeed(Vehicle* vehicle) {
  ports::Vehicles* vehicles = ports::vehicles();
  platform::physics::RigidBody* chassis = vehicles ? vehicles->chassis(vehicle) : nullptr;
  if (!chassis) return 0;
  platform::physics::Vector4 v = chassis->linearVelocity();
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

math::Vector4 flatDirection(const math::Vector4& v) {
  math::Vector4 out;
  math::normalize3(out, {v.x, 0, v.z, 0});
  return out;
}

}  // namespace game::npc
