/*
 * Applies the border behaviour chosen at construction to an object that left the broad phase. The
 * virtual callback only forwards to defaultHandling, so a derived class can replace the reaction
 * and still fall back on the standard one.
 */
#include "platform/physics/broad_phase_border.h"

#include "core/log/log_sink.h"
#include "platform/physics/phantom.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/world.h"

namespace platform::physics {

BroadPhaseBorder::BroadPhaseBorder(World& world, BorderBehaviour behaviour) : world_(world), behaviour_(behaviour) {}

void BroadPhaseBorder::maxPositionExceededCallback(CollisionObject& object) { defaultHandling(object); }

void BroadPhaseBorder::defaultHandling(CollisionObject& object) {
  switch (behaviour_) {
    case kBorderAssert: {
      Vector4 p = object.position();
      vel::logSinkf(vel::MSG_ERROR, "physics", "An object at (%g, %g, %g) left the physics world's bounds", p.x, p.y,
                    p.z);
      break;
    }
    case kBorderFixEntity:
      // A phantom gives null here and is left as it is.
      if (RigidBody* body = object.asRigidBody()) body->setMotionType(kMotionFixed);
      break;
    case kBorderRemoveEntity:
      // Bodies and phantoms leave through different calls of the world.
      if (RigidBody* body = object.asRigidBody())
        world_.removeRigidBody(body);
      else if (Phantom* phantom = object.asPhantom())
        world_.removePhantom(phantom);
      break;
    case kBorderDoNothing:
      break;
  }
}

}  // namespace platform::physics
