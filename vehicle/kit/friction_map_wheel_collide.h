#pragma once

#include "platform/physics/vehicle_wheel_collide.h"

namespace game {

// The game's wheel collide: every wheel hit gets the friction of the
// ground's surface type from the car's surface table; a body marked as
// no collision with wheels gives 0, a body without a surface type or with
// one the car does not list gives 1. Made by name as
// "FrictionMapVehicleRaycastWheelCollide" once registerKitClasses ran.
class FrictionMapVehicleRaycastWheelCollide : public platform::physics::VehicleRaycastWheelCollide {
 public:
  static constexpr char kClassName[] = "FrictionMapVehicleRaycastWheelCollide";

  static cstl::RefPtr<FrictionMapVehicleRaycastWheelCollide> create();
  const char* className() const override { return kClassName; }
  cstl::RefPtr<platform::physics::VehicleRaycastWheelCollide> clone(platform::physics::Phantom* const* phantoms,
                                                                    int count) const override;
  float wheelCollisionOutput(const platform::physics::VehicleInstance& vehicle, int wheel,
                             const platform::physics::WheelRayHit& hit) const override;

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> platform::physics::create(Args&&...);
  FrictionMapVehicleRaycastWheelCollide() = default;
};

// Enters the game's kit classes in the kit-class table; later calls do nothing.
void registerKitClasses();

}  // namespace game
