/*
 * Registers the vehicle action kind and the game's wheel-collide class as a pair, and takes both
 * out again by kind and class name at shutdown.
 */
#include "vehicle/kit/start_up.h"

#include "platform/physics/vehicle_action_data.h"
#include "vehicle/kit/friction_map_wheel_collide.h"

namespace game {

bool startVehicleKit() {
  platform::physics::registerVehicleActionKind();
  registerKitClasses();
  return true;
}

void stopVehicleKit() {
  platform::physics::unregisterActionKind(platform::physics::kVehicleActionKind);
  platform::physics::VehicleRaycastWheelCollide::unregisterClass(FrictionMapVehicleRaycastWheelCollide::kClassName);
}

}  // namespace game
