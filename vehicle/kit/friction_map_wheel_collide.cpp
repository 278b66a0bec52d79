/*
 * Gives a raycast wheel the friction of the surface it touches, by looking up the hit body's
 * surface type in the car's own table. It also supplies the creation, cloning and class
 * registration that let the physics kit make such a collide object by name.
 */
#include "vehicle/kit/friction_map_wheel_collide.h"

#include "game/physics/body_properties.h"
#include "platform/physics/vehicle_instance.h"
#include "vehicle/kit/kit_vehicle.h"

namespace game {

namespace pp = platform::physics;

namespace {

const std::uint32_t kSurfaceKey = game::physics::propertyKey(KitVehicle::kSurfaceTypeProperty);
const std::uint32_t kNoWheelsKey = game::physics::propertyKey(KitVehicle::kNoWheelsProperty);

}  // namespace

cstl::RefPtr<FrictionMapVehicleRaycastWheelCollide> FrictionMapVehicleRaycastWheelCollide::create() {
  return pp::create<FrictionMapVehicleRaycastWheelCollide>();
}

cstl::RefPtr<pp::VehicleRaycastWheelCollide> FrictionMapVehicleRaycastWheelCollide::clone(pp::Phantom* const* phantoms,
                                                                                        int count) const {
  // Only the first phantom is used; with none, the result is an empty pointer.
  if (!phantoms || count < 1 || !phantoms[0]) return {};
  cstl::RefPtr<FrictionMapVehicleRaycastWheelCollide> copy = create();
  if (copy) copyInto(*copy, phantoms[0]);
  return copy;
}

float FrictionMapVehicleRaycastWheelCollide::wheelCollisionOutput(const pp::VehicleInstance& vehicle, int,
                                                                  const pp::WheelRayHit& hit) const {
  if (!hit.object || !hit.object->isRigidBody()) return 1.0f;
  const auto& owner = *static_cast<const pp::RigidBody*>(hit.object);
  // Tested before the surface type, so a body marked this way yields 0 whatever its surface is.
  if (owner.findProperty(kNoWheelsKey, nullptr)) return 0.0f;
  std::uint64_t type;
  if (!owner.findProperty(kSurfaceKey, &type)) return 1.0f;
  const KitVehicle* car = KitVehicle::ofChassis(*vehicle.chassis());
  if (!car) return 1.0f;
  // The type is the low 32 bits of the property. A type missing from the table yields 1, as does a
  // body without one.
  int index = car->surfaces.indexOf(static_cast<std::int32_t>(type & 0xFFFFFFFFu));
  return index < 0 ? 1.0f : car->surfaces.frictionAt(index);
}

void registerKitClasses() {
  pp::VehicleRaycastWheelCollide::registerClass(FrictionMapVehicleRaycastWheelCollide::kClassName, [] {
    return cstl::RefPtr<pp::VehicleRaycastWheelCollide>(FrictionMapVehicleRaycastWheelCollide::create());
  });
}

}  // namespace game
