/*
 * Runs the game's side of a kit car: it scales the top speed by the ground under the wheels and
 * swaps tuning values in and out for boost. Cars enter a shared list on construction and leave it
 * on destruction, which lets a lookup go from a chassis back to its car. After a physics step,
 * afterStep turns surface and boost into a speed, and the primary transmission ratio is recomputed
 * from it. startBoost and stopBoost work as a pair around one saved set of kit values.
 */
#include "vehicle/kit/kit_vehicle.h"

#include <algorithm>

#include "core/log/log_sink.h"
#include "game/physics/body_properties.h"
#include "vehicle/kit/transmission_ratio.h"

namespace game {

namespace pp = platform::physics;

namespace {

const std::uint32_t kSurfaceKey = game::physics::propertyKey(KitVehicle::kSurfaceTypeProperty);

// The cars alive, for the wheel collide that knows only the chassis: the
// chassis's owner slot belongs to whoever holds the car.
std::vector<const KitVehicle*>& liveCars() {
  // Built on the first call, so the list exists whenever a car is constructed, even during static
  // initialisation.
  static std::vector<const KitVehicle*> cars;
  return cars;
}

}  // namespace

int SurfaceTable::indexOf(std::int32_t type) const {
  auto at = std::find(types.begin(), types.end(), type);
  return at == types.end() ? -1 : static_cast<int>(at - types.begin());
}

// Index -1 from indexOf, or a friction list shorter than types, gives the neutral 1: with three
// types and two frictions, index 2 returns 1.
float SurfaceTable::frictionAt(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < friction.size() ? friction[static_cast<std::size_t>(index)]
                                                                          : 1.0f;
}

float SurfaceTable::speedFactorAt(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < speedFactors.size()
             ? speedFactors[static_cast<std::size_t>(index)]
             : 1.0f;
}

KitVehicle::KitVehicle(pp::VehicleInstance* kit) : kit_(kit) { liveCars().push_back(this); }

// Runs before kit_ is released, so ofChassis cannot meet a listed car that has lost its kit.
KitVehicle::~KitVehicle() { std::erase(liveCars(), this); }

const KitVehicle* KitVehicle::ofChassis(const pp::RigidBody& chassis) {
  // Compares addresses, in order of construction.
  for (const KitVehicle* car : liveCars())
    if (car->kit_->chassis() == &chassis) return car;
  return nullptr;
}

int KitVehicle::surfaceUnderVehicle() const {
  int common = -1;
  for (int i = 0; i < kit_->wheelCount(); ++i) {
    const pp::CollisionObject* body = kit_->wheel(i).contactBody;
    std::uint64_t value;
    // The rigid body test has to come before the cast, and findProperty fills value only for a
    // body that has the property.
    if (!body || !body->isRigidBody() || !static_cast<const pp::RigidBody*>(body)->findProperty(kSurfaceKey, &value))
      return -1;
    int index = surfaces.indexOf(static_cast<std::int32_t>(value & 0xFFFFFFFFu));
    // Wheel 0 has nothing to be compared with, as common is still the initial -1. Indices 2, 2, 2,
    // 1 return -1 at the fourth wheel.
    if (i > 0 && index != common) return -1;
    common = index;
  }
  return common;
}

bool KitVehicle::updateTransmissionRatio(float topSpeedKmh) {
  std::optional<float> ratio = primaryTransmissionRatio(*kit_, topSpeedKmh);
  if (ratio) {
    kit_->transmission.primaryTransmissionRatio = *ratio;
    return true;
  }
  if (!ratioReported_)
    vel::logSinkf(vel::MSG_WARNING, "vehicle",
                  "No transmission ratio for a top speed of %g km/h: the ratio stays %g",
                  static_cast<double>(topSpeedKmh), static_cast<double>(kit_->transmission.primaryTransmissionRatio));
  // Stays set for the car's lifetime; without it a bad speed would log after every step through
  // afterStep.
  ratioReported_ = true;
  return false;
}

void KitVehicle::afterStep() {
  // With a wheel in the air the last ratio stays in force.
  if (kit_->wheelsOnGround() != kit_->wheelCount()) return;
  float factor = surfaces.speedFactorAt(surfaceUnderVehicle());
  if (boosting_) factor *= boost.speedFactor;
  // A topSpeed of 120 on a surface of factor 0.5 with a boost factor of 1.5 asks for 90 km/h.
  updateTransmissionRatio(topSpeed * factor);
}

void KitVehicle::startBoost() {
  // A second start would save the boosted values as the originals, and stopBoost could then not
  // bring the real ones back.
  if (boosting_) return;
  pp::VehicleEngine& e = kit_->engine;
  pp::VehicleSteering& s = kit_->steering;
  // Filled by position, and the fields are floats, so a changed order in SavedKitValues would
  // still compile but restore the wrong values.
  saved_ = {e.maxTorque,
            s.maxSteeringAngle,
            s.maxSpeedFullSteeringAngle,
            e.torqueFactorAtMinRPM,
            e.torqueFactorAtMaxRPM,
            e.resistanceFactorAtMinRPM,
            e.resistanceFactorAtOptRPM,
            e.resistanceFactorAtMaxRPM,
            {}};
  // Four wheels at most; a car with fewer keeps the rest of the table unused.
  int wheels = std::min(kBoostWheels, kit_->wheelCount());
  for (int i = 0; i < wheels; ++i) {
    pp::VehicleWheelParams& wheel = kit_->data.wheels[static_cast<std::size_t>(i)];
    saved_.wheelsFriction[i] = wheel.friction;
    wheel.friction = boost.wheelsFriction[i];
  }
  e.torqueFactorAtMinRPM = boost.torqueFactorAtMinRPM;
  e.torqueFactorAtMaxRPM = boost.torqueFactorAtMaxRPM;
  e.resistanceFactorAtMinRPM = boost.resistanceFactorAtMinRPM;
  e.resistanceFactorAtOptRPM = boost.resistanceFactorAtOptRPM;
  e.resistanceFactorAtMaxRPM = boost.resistanceFactorAtMaxRPM;
  // Torque is scaled from the car's own value, 500 with a factor of 1.2 giving 600, while the
  // other boost values replace the kit's outright.
  e.maxTorque *= boost.torqueFactor;
  updateTransmissionRatio(topSpeed * boost.speedFactor);
  s.maxSteeringAngle = boost.maxSteeringAngle;
  s.maxSpeedFullSteeringAngle = boost.maxSpeedFullSteeringAngle;
  boosting_ = true;
}

void KitVehicle::stopBoost() {
  if (!boosting_) return;
  pp::VehicleEngine& e = kit_->engine;
  pp::VehicleSteering& s = kit_->steering;
  // Written back from the saved value, not divided by the factor, so changing boost.torqueFactor
  // during a boost does no harm here.
  e.maxTorque = saved_.maxTorque;
  s.maxSteeringAngle = saved_.maxSteeringAngle;
  s.maxSpeedFullSteeringAngle = saved_.maxSpeedFullSteeringAngle;
  e.torqueFactorAtMinRPM = saved_.torqueFactorAtMinRPM;
  e.torqueFactorAtMaxRPM = saved_.torqueFactorAtMaxRPM;
  e.resistanceFactorAtMinRPM = saved_.resistanceFactorAtMinRPM;
  e.resistanceFactorAtOptRPM = saved_.resistanceFactorAtOptRPM;
  e.resistanceFactorAtMaxRPM = saved_.resistanceFactorAtMaxRPM;
  int wheels = std::min(kBoostWheels, kit_->wheelCount());
  for (int i = 0; i < wheels; ++i) kit_->data.wheels[static_cast<std::size_t>(i)].friction = saved_.wheelsFriction[i];
  // The ratio is not among the saved values and is computed afresh; the surface factor comes back
  // with the next afterStep that finds every wheel down.
  updateTransmissionRatio(topSpeed);
  boosting_ = false;
}

}  // namespace game
