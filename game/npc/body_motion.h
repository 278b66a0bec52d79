#pragma once

#include "math/types/vector4.h"
#include "platform/physics/rigid_body.h"

namespace game {
class Vehicle;
}

namespace game::npc {

// 1 / mass of a moving body; 0 for a fixed or keyframed one, which no
// impulse moves.
inline float inverseMass(const platform::physics::RigidBody& body) {
  if (body.isFixed() || body.isKeyframed() || !(body.mass() > 0)) return 0;
  return 1.0f / body.mass();
}

// Speed of a car's chassis; 0 for a car without one (or with no vehicles).
float vehicleSpeed(Vehicle* vehicle);

// The unit direction of v on the ground plane.
math::Vector4 flatDirection(const math::Vector4& v);

}  // namespace game::npc
