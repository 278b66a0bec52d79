#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/vehicle_instance.h"

namespace game {

// The vehicle's surface types with, per type, the wheel friction multiplier
// and the top speed factor when every wheel stands on it.
struct SurfaceTable {
  std::vector<std::int32_t> types;
  std::vector<float> friction;
  std::vector<float> speedFactors;

  // The first index of the type, -1 when absent.
  int indexOf(std::int32_t type) const;
  float frictionAt(int index) const;
  float speedFactorAt(int index) const;
};

// What boost puts into the kit (angles in radians, speeds in m/s).
struct BoostTuning {
  float torqueFactor = 1.0f;
  float speedFactor = 1.0f;
  float maxSteeringAngle = 0.785398f;
  float maxSpeedFullSteeringAngle = 33.33333f;
  float torqueFactorAtMinRPM = 0.8f;
  float torqueFactorAtMaxRPM = 0.8f;
  float resistanceFactorAtMinRPM = 0.05f;
  float resistanceFactorAtOptRPM = 0.1f;
  float resistanceFactorAtMaxRPM = 0.3f;
  float wheelsFriction[4] = {1.5f, 1.5f, 1.5f, 1.5f};
};

// The kit values boost replaces, kept to be written back.
struct SavedKitValues {
  float maxTorque;
  float maxSteeringAngle;
  float maxSpeedFullSteeringAngle;
  float torqueFactorAtMinRPM;
  float torqueFactorAtMaxRPM;
  float resistanceFactorAtMinRPM;
  float resistanceFactorAtOptRPM;
  float resistanceFactorAtMaxRPM;
  float wheelsFriction[4];
};

// The game's side of one kit car: its surfaces, top speed and boost. It is
// found by its chassis while it lives, which is how the friction map finds
// the surfaces of the car whose wheels it tests.
class KitVehicle {
 public:
  static constexpr char kSurfaceTypeProperty[] = "velValueEditor_objectHasValue_SurfaceType";
  static constexpr char kNoWheelsProperty[] = "velSetEditor_objectBelongsTo_velNoCollisionWithWheels";
  static constexpr int kBoostWheels = 4;

  explicit KitVehicle(platform::physics::VehicleInstance* kit);
  ~KitVehicle();
  KitVehicle(const KitVehicle&) = delete;
  KitVehicle& operator=(const KitVehicle&) = delete;

  // The car whose chassis it is, or null.
  static const KitVehicle* ofChassis(const platform::physics::RigidBody& chassis);

  platform::physics::VehicleInstance& kit() const { return *kit_; }
  SurfaceTable surfaces;
  BoostTuning boost;
  // km/h.
  float topSpeed = 120.0f;

  // The surface-table index every wheel stands on; -1 when a wheel touches
  // nothing, a body without a surface type, or another surface than the first.
  int surfaceUnderVehicle() const;
  // Sets the primary ratio for the speed (km/h); a speed or wheel radius that
  // gives none keeps the ratio, reported the first time.
  bool updateTransmissionRatio(float topSpeedKmh);
  // Once every wheel touches: the ratio for the top speed times the surface's
  // factor (1 for mixed or unknown surfaces) and, in boost, the boost's.
  void afterStep();

  bool isBoosting() const { return boosting_; }
  void startBoost();
  void stopBoost();
  const SavedKitValues& saved() const { return saved_; }

 private:
  cstl::RefPtr<platform::physics::VehicleInstance> kit_;
  SavedKitValues saved_ = {};
  bool boosting_ = false;
  bool ratioReported_ = false;
};

}  // namespace game
