/*
 * Sorts an object that left the world by asking the vehicles about its rigid body, and falls back
 * to the platform's default handling when no vehicle claims it.
 */
#include "game/physics/broad_phase_border.h"

#include "game/ports/vehicles.h"
#include "platform/physics/rigid_body.h"

namespace game {

void BroadPhaseBorder::maxPositionExceededCallback(platform::physics::CollisionObject& object) {
  platform::physics::RigidBody* body = object.asRigidBody();
  ports::Vehicles* vehicles = ports::vehicles();
  if (body && vehicles) {
    // The owner is looked up first: a match ends the call with nothing done, even for a body that
    // the chassis lookup would find.
    if (vehicles->findVehicleEntryByObject(body->owner())) return;
    if (Vehicle* vehicle = vehicles->findVehicleByChassis(body)) {
      vehicles->setShownFlag(vehicle);
      return;
    }
  }
  defaultHandling(object);
}

}  // namespace game
