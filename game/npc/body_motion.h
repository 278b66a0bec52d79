#pragma once

#include "platform/physics/rigid_body.h"

namespace game::npc {

// 1 / mass of a moving body; 0 for a fixed or keyframed one, which no
// impulse moves.
inline float inverseMass(const platform::physics::RigidBody& body) {
  if (body.isFixed() || body.isKeyframed() || !(body.mass() > 0)) return 0;
  return 1.0f / body.mass();
}

}  // namespace game::npc
