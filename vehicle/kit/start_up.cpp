#include "vehicle/kit/start_up.h"

#include "platform/physics/vehicle_action_data.h"
#include "vehicle/kit/friction_map_wheel_collide.h"

namespace game {

namespace {

bool start() {
  platform::physics::registerVehicleActionKind();
  registerKitClasses();
  return true;
}

void stop() {
  platform::physics::unregisterActionKind(platform::physics::kVehicleActionKind);
  platform::physics::VehicleRaycastWheelCollide::unregisterClass(FrictionMapVehicleRaycastWheelCollide::kClassName);
}

}  // namespace

gprj::SubsystemEntry vehicleKitEntry() { return {&start, &stop, nullptr, nullptr, "The vehicle kit could not be registered"}; }

}  // namespace game
