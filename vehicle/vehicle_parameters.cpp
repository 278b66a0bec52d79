// The tuning channel's names: the car's size, the kit car's components and
// the game's own tuning record, changed one value at a time while the game
// runs. Values come as typed value texts; angles in degrees and speeds in
// km/h are stored converted. What the kit caches is re-derived at once.
#include <cstring>

#include "core/paramtext/param_text.h"
#include "game/physics/conversions.h"
#include "game/physics/shape_functions.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/vehicle.h"

namespace game {

namespace pp = platform::physics;

namespace {

// Pi / 180: an angle of 90 is stored as about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;
// 1 / 3.6: a speed of 180 km/h is stored as about 50 m/s.
constexpr float kKmhToMs = 0.2777778f;

// The whole name must match, letter case included.
bool is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

// The element of a list, null for an index outside it.
template <typename List>
auto* at(List& list, int index) {
  // In a list of 4, indices 0 to 3 give an element, while -1 and 4 give null, which setParameter
  // turns into a refusal or a skipped copy.
  return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}
template <typename T, std::size_t N>
T* at(T (&array)[N], int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? &array[index] : nullptr;
}

// A float by name; angles and speeds converted as the tuning keeps them.
struct Named {
  const char* name;
  // A pointer to member, not an address, so the table can be constant and is applied to each car's
  // own tuning_.
  float VehicleGameData::*field;
  // The factor from the channel's unit to the stored one; 1 keeps the value as it came.
  float unit;
};

using D = VehicleGameData;
// A new plain float of the record needs only a row here. The unit matters: boostMaxSteeringAngle
// given as 30 is stored as about 0.5236. Names that setParameter tests earlier win over a row of
// the same name.
constexpr Named kGameFloats[] = {
    {"jumpSpeed", &D::jumpSpeed, 1},
    {"boostTorqueFactor", &D::boostTorqueFactor, 1},
    {"boostSpeedFactor", &D::boostSpeedFactor, 1},
    {"boostMaxSteeringAngle", &D::boostMaxSteeringAngle, kDegreesToRadians},
    {"boostMaxSpeedFullSteeringAngle", &D::boostMaxSpeedFullSteeringAngle, kKmhToMs},
    {"boostTorqueFactorAtMinRPM", &D::boostTorqueFactorAtMinRPM, 1},
    {"boostTorqueFactorAtMaxRPM", &D::boostTorqueFactorAtMaxRPM, 1},
    {"boostResistanceFactorAtMinRPM", &D::boostResistanceFactorAtMinRPM, 1},
    {"boostResistanceFactorAtOptRPM", &D::boostResistanceFactorAtOptRPM, 1},
    {"boostResistanceFactorAtMaxRPM", &D::boostResistanceFactorAtMaxRPM, 1},
    {"maxBoostTime", &D::maxBoostTime, 1},
    {"airControlActivationHeight", &D::airControlActivationHeight, 1},
    {"airControlThresholdScale", &D::airControlThresholdScale, 1},
    {"airPitchAngularSpeed", &D::airPitchAngularSpeed, 1},
    {"airRollAngularSpeed", &D::airRollAngularSpeed, 1},
    {"airYawAngularSpeed", &D::airYawAngularSpeed, 1},
    {"airReorientVerticalTolerance", &D::airReorientVerticalTolerance, 1},
    {"verticalContactThreshold", &D::verticalContactThreshold, 1},
    {"verticalContactFriction", &D::verticalContactFriction, 1},
    {"verticalContactRestitution", &D::verticalContactRestitution, 1},
    {"playerVsAiBounceFriction", &D::playerVsAiBounceFriction, 1},
    {"playerVsAiBounceMassMultiplier", &D::playerVsAiBounceMassMultiplier, 1},
    {"detectDriftInterval", &D::detectDriftInterval, 1},
    {"detectDriftTolerance", &D::detectDriftTolerance, 1},
    {"detectDriftMinSpeed", &D::detectDriftMinSpeed, 1},
    {"vehicleManualWheelAngleSpeed", &D::vehicleManualWheelAngleSpeed, 1},
    {"vehicleManualWheelMaxAngle", &D::vehicleManualWheelMaxAngle, 1},
    {"maxGhostTime", &D::maxGhostTime, 1},
    {"ghostShowDelay", &D::ghostShowDelay, 1},
    {"wheelTraceWidth", &D::wheelTraceWidth, 1},
    {"lodDistanceSquare", &D::lodDistanceSquare, 1},
    {"boostLostSpeed", &D::boostLostSpeed, 1},
    {"vibraBoostDelay", &D::vibraBoostDelay, 1},
    {"vibraBoostPower", &D::vibraBoostPower, 1},
    {"smokingRingInAirTime", &D::smokingRingInAirTime, 1},
    {"bodyDustEffectTime", &D::bodyDustEffectTime, 1},
    {"minCollisionIntensity", &D::minCollisionIntensity, 1},
    {"minTremblingRPM", &D::minTremblingRPM, 1},
    {"minTrembling", &D::minTrembling, 1},
    {"maxTremblingRPM", &D::maxTremblingRPM, 1},
    {"maxTrembling", &D::maxTrembling, 1},
    {"changeScaleDist", &D::changeScaleDist, 1},
    {"maxScaleDist", &D::maxScaleDist, 1},
    {"maxScale", &D::maxScale, 1},
};

// Lists are reached through a function, since fixed arrays of different lengths and counted
// pointers have no common member type. The function returns null for an index outside its list.
struct NamedArray {
  const char* name;
  float* (*element)(VehicleGameData&, int);
  float unit;
};

template <std::size_t N>
float* element(float (&array)[N], int index) {
  return at(array, index);
}
// The surface lists are plain pointers with a shared count. When takeTuning found no usable lists,
// the array is null and the count 0, so every index is refused.
float* surfaceElement(float* array, std::int32_t count, int index) {
  return array && index >= 0 && index < count ? &array[index] : nullptr;
}

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// NamedArray.
const NamedArray kGameArrays[] = {
    {"boostWheelsFriction", [](D& d, int i) { return element(d.boostWheelsFriction, i); }, 1},
    {"reorientStrength", [](D& d, int i) { return element(d.reorientStrength, i); }, 1},
    {"reorientDamping", [](D& d, int i) { return element(d.reorientDamping, i); }, 1},
    {"wheelsDriftSlipAngles", [](D& d, int i) { return element(d.wheelsDriftSlipAngles, i); }, kDegreesToRadians},
    {"surfacesFriction", [](D& d, int i) { return surfaceElement(d.surfacesFriction, d.surfaceTypeCount, i); }, 1},
    {"surfacesSpeedFactors",
     [](D& d, int i) { return surfaceElement(d.surfacesSpeedFactors, d.surfaceTypeCount, i); }, 1},
};

// These fields sit in the nested antenna record, which a VehicleGameData member pointer to float
// does not reach, hence a table of their own.
constexpr struct {
  const char* name;
  float Antenna::Params::*field;
} kAntennaNames[] = {{"antennaStrength", &Antenna::Params::antennaStrength},
                     {"antennaDamping", &Antenna::Params::antennaDamping},
                     {"antennaCfmAngMul", &Antenna::Params::antennaCfmAngMul}};

}  // namespace

// Builds the kit car's boost record from the tuning. Angles and speeds are copied as they stand,
// so the record passed in must already hold radians and metres per second.
BoostTuning boostTuningOf(const VehicleGameData& data) {
  BoostTuning b;
  b.torqueFactor = data.boostTorqueFactor;
  b.speedFactor = data.boostSpeedFactor;
  b.maxSteeringAngle = data.boostMaxSteeringAngle;
  b.maxSpeedFullSteeringAngle = data.boostMaxSpeedFullSteeringAngle;
  b.torqueFactorAtMinRPM = data.boostTorqueFactorAtMinRPM;
  b.torqueFactorAtMaxRPM = data.boostTorqueFactorAtMaxRPM;
  b.resistanceFactorAtMinRPM = data.boostResistanceFactorAtMinRPM;
  b.resistanceFactorAtOptRPM = data.boostResistanceFactorAtOptRPM;
  b.resistanceFactorAtMaxRPM = data.boostResistanceFactorAtMaxRPM;
  // The bound is the kit car's wheel count for boost, so the record's array must be at least that
  // long.
  for (int i = 0; i < KitVehicle::kBoostWheels; ++i) b.wheelsFriction[i] = data.boostWheelsFriction[i];
  return b;
}

// The car's own copy: the tuning channel never writes into the loaded
// image. The surface lists are the kit car's, which the ground friction reads.
void Vehicle::takeTuning(const VehicleGameData& data) {
  // The copy still holds the surface pointers of the loaded image; the lines below replace them
  // before data_ makes the copy visible.
  tuning_ = data;
  SurfaceTable& surfaces = kitCar_.surfaces;
  // One count serves all three lists, so they must be equally long. With 12 types, 12 frictions
  // and 11 speed factors, all three pointers become null and the count 0.
  bool whole = !surfaces.types.empty() && surfaces.friction.size() == surfaces.types.size() &&
               surfaces.speedFactors.size() == surfaces.types.size();
  tuning_.surfaceTypeCount = whole ? static_cast<std::int32_t>(surfaces.types.size()) : 0;
  // These point into the kit car's vectors and hold only until one of those reallocates; after
  // that they must be taken again.
  tuning_.surfaceTypes = whole ? surfaces.types.data() : nullptr;
  tuning_.surfacesFriction = whole ? surfaces.friction.data() : nullptr;
  tuning_.surfacesSpeedFactors = whole ? surfaces.speedFactors.data() : nullptr;
  // Methods that read through data_ now see each value that setParameter writes into tuning_, with
  // no further copying.
  data_ = &tuning_;
}

// The initialised mark is cleared first, so that init works the cached values out again. Call it
// after the last write of a change, not between two of them.
void Vehicle::reinitKit() {
  pp::VehicleInstance& car = kit();
  car.resetInitialized();
  car.init();
}

// Takes the wanted absolute scale and applies the ratio to the present one. Zero changes nothing
// but still counts as handled, because the strengths below are divided by the ratio.
bool Vehicle::setScale(float value) {
  if (value == 0) return true;
  // Going from 1 to 1.5 gives 1.5, and from there to 3 gives 2. The old scale must be non-zero,
  // and it is overwritten only after all the parts have used the ratio.
  float factor = value / tuning_.scale;
  pp::VehicleInstance& car = kit();
  physics::scaleRigidBody(*chassis(), factor);
  for (std::size_t i = 0; i < car.suspension.wheels.size(); ++i) {
    pp::VehicleSuspensionWheel& s = car.suspension.wheels[i];
    s.hardpointChassisSpace = {s.hardpointChassisSpace.x * factor, s.hardpointChassisSpace.y * factor,
                               s.hardpointChassisSpace.z * factor, 0};
    // Lengths grow with the car while strength and damping shrink by the same ratio: at a factor
    // of 2 a length of 0.3 becomes 0.6 and a strength of 50 becomes 25.
    s.length *= factor;
    s.strength /= factor;
    s.dampingCompression /= factor;
    s.dampingRelaxation /= factor;
  }
  for (pp::VehicleWheelParams& w : car.data.wheels) {
    w.radius *= factor;
    w.width *= factor;
  }
  // From here on the new scale is the base for the next call, and for the values setParameter
  // takes as given at scale 1.
  tuning_.scale = value;
  reinitKit();
  // The antenna takes the ratio, not the new scale, just as the suspension and the wheels do. It
  // is then placed again from the chassis's pose.
  antenna_.scale(factor);
  antenna_.repose(physics::toMatrix44(chassis()->transform()));
  // Made from the chassis's own shape, so it has to follow the scaling of the body above.
  if (chassis()->shape()) probeShape_ = physics::scaleShape(*chassis()->shape(), kProbeShapeScale);
  if (isLocalPlayer() && camera_) camera_->reset();
  return true;
}

// True means that the name was handled, even where the value was ignored. A null name, an index
// outside its list and a name that nobody knows give false. The tests run in order and the first
// match ends the call; tag matters only to the controller and the camera.
bool Vehicle::setParameter(int tag, const char* name, int index, const char* value) {
  if (!name) return false;
  pp::VehicleInstance& car = kit();
  pp::RigidBody* body = chassis();
  // Read once for every name; the branches for vectors and integers read the same text again in
  // their own form.
  float f = paramtext::readFloat(value);

  // 1-4: size, chassis and top speed.
  if (is(name, "scale")) return setScale(f);
  if (is(name, "chassisMass")) {
    // Only the mass changes: inertia and centre of mass are handed back as they were.
    body->setMassProperties(f, body->inertia(), body->centreOfMass());
    reinitKit();
    return true;
  }
  if (is(name, "chassisCenterMass")) {
    paramtext::Vector3 v{};
    paramtext::readVector3(value, v);
    // The centre is given for a car of scale 1. At scale 1.5 a height of -0.2 is set as -0.3.
    float s = tuning_.scale;
    body->setMassProperties(body->mass(), body->inertia(), {v.x * s, v.y * s, v.z * s, 0});
    reinitKit();
    return true;
  }
  if (is(name, "topSpeed")) {
    // Both copies must agree: the maxRPM branch below passes the record's copy to
    // updateTransmissionRatio, while the kit car keeps its own.
    tuning_.topSpeed = f;
    kitCar_.topSpeed = f;
    return true;
  }

  // 5: the wheels' grip.
  if (is(name, "wheelsFriction") || is(name, "wheelsSlipAngle") || is(name, "wheelsViscosityFriction") ||
      is(name, "wheelsForceFeedbackMultiplier")) {
    // The index is a wheel's number here, unlike the suspension names below, where it is an
    // axle's.
    pp::VehicleWheelParams* wheel = at(car.data.wheels, index);
    if (!wheel) return false;
    if (is(name, "wheelsFriction")) {
      wheel->friction = f;
      // The upper limit is tied to the friction: a friction of 1.5 allows up to 3.
      wheel->maxFriction = 2 * f;
    } else if (is(name, "wheelsSlipAngle")) {
      wheel->slipAngle = f * kDegreesToRadians;
      // The saved angle is kept equal to the live one, in radians. A wheel beyond the saved array
      // has only its live value changed.
      if (float* saved = at(savedSlipAngles_, index)) *saved = wheel->slipAngle;
    } else if (is(name, "wheelsViscosityFriction")) {
      wheel->viscosityFriction = f;
      if (float* saved = at(savedViscosity_, index)) *saved = f;
    } else {
      wheel->forceFeedbackMultiplier = f;
    }
    return true;
  }
  if (is(name, "maxVelocityForPositionalFriction")) {
    car.data.maxVelocityForPositionalFriction = f;
    return true;
  }
  if (is(name, "frictionEqualizer")) {
    car.data.frictionEqualizer = f;
    // Unlike the velocity limit above, this value is followed by a fresh initialisation of the
    // kit.
    reinitKit();
    return true;
  }

  // 6: the suspension of every wheel on the axle.
  if (is(name, "axlesHardPointsY") || is(name, "axlesSuspensionLengths") || is(name, "axlesSpringsStrength") ||
      is(name, "axlesSpringsDampingCompressionRelaxation")) {
    // Values are given for scale 1 and converted the way setScale does it. At scale 2 a length of
    // 0.3 is stored as 0.6 and a strength of 50 as 25.
    float s = tuning_.scale;
    bool found = false;
    // Wheel i is the same wheel in both lists, so the loop ends with the shorter one.
    for (std::size_t i = 0; i < car.data.wheels.size() && i < car.suspension.wheels.size(); ++i) {
      // Every wheel on the axle is changed, so its wheels keep equal values.
      if (car.data.wheels[i].axle != index) continue;
      found = true;
      pp::VehicleSuspensionWheel& w = car.suspension.wheels[i];
      // The last case gives compression and relaxation the same damping.
      if (is(name, "axlesHardPointsY"))
        w.hardpointChassisSpace.y = f * s;
      else if (is(name, "axlesSuspensionLengths"))
        w.length = f * s;
      else if (is(name, "axlesSpringsStrength"))
        w.strength = f / s;
      else
        w.dampingCompression = w.dampingRelaxation = f / s;
    }
    // An axle number that no wheel carries is refused, and the kit is left alone.
    if (!found) return false;
    reinitKit();
    return true;
  }

  // 7: the chassis's turn and the steering.
  struct ChassisFactor {
    const char* name;
    float pp::VehicleData::*field;
  };
  // The six names behave alike, so a table of member pointers replaces six branches.
  static constexpr ChassisFactor kFactors[] = {{"chassisUnitInertiaRoll", &pp::VehicleData::chassisUnitInertiaRoll},
                                               {"chassisUnitInertiaPitch", &pp::VehicleData::chassisUnitInertiaPitch},
                                               {"chassisUnitInertiaYaw", &pp::VehicleData::chassisUnitInertiaYaw},
                                               {"torqueRollFactor", &pp::VehicleData::torqueRollFactor},
                                               {"torquePitchFactor", &pp::VehicleData::torquePitchFactor},
                                               {"torqueYawFactor", &pp::VehicleData::torqueYawFactor}};
  for (const ChassisFactor& c : kFactors) {
    if (!is(name, c.name)) continue;
    // Zero and negative values are dropped, yet the name still counts as handled and is not passed
    // on to the controller or the camera.
    if (f > 0) {
      car.data.*c.field = f;
      reinitKit();
    }
    return true;
  }
  if (is(name, "extraTorqueFactor")) {
    car.data.extraTorqueFactor = f;
    // The saved copy moves with the live value, as for the wheels' slip angles.
    savedExtraTorque_ = f;
    return true;
  }
  if (is(name, "maxSteeringAngle")) {
    car.steering.maxSteeringAngle = f * kDegreesToRadians;
    return true;
  }
  if (is(name, "maxSpeedFullSteeringAngle")) {
    car.steering.maxSpeedFullSteeringAngle = f * kKmhToMs;
    return true;
  }
  if (is(name, "doesWheelSteer")) {
    // The flag is one byte per wheel; any integer other than 0 makes the wheel steer.
    std::uint8_t* steers = at(car.steering.doesWheelSteer, index);
    if (!steers) return false;
    *steers = paramtext::readInt(value) != 0;
    return true;
  }

  // 8: the transmission.
  if (is(name, "wheelsTorqueRatios") || is(name, "gearsRatios")) {
    // The index means a gear for gearsRatios and a wheel for wheelsTorqueRatios, each checked
    // against its own list.
    float* ratio = is(name, "gearsRatios") ? at(car.transmission.gearsRatio, index)
                                           : at(car.transmission.wheelsTorqueRatio, index);
    if (!ratio) return false;
    *ratio = f;
    return true;
  }
  struct KitFloat {
    const char* name;
    float* field;
  };
  // Holds addresses inside this car's kit, so it is built anew on each call and must not be made
  // static. The values are stored without conversion and without a new initialisation of the kit.
  const KitFloat kKitFloats[] = {
      {"downshiftRPM", &car.transmission.downshiftRPM},
      {"upshiftRPM", &car.transmission.upshiftRPM},
      {"reverseGearRatio", &car.transmission.reverseGearRatio},
      {"clutchDelayTime", &car.transmission.clutchDelayTime},
      // 9: the engine.
      {"minRPM", &car.engine.minRPM},
      {"optRPM", &car.engine.optRPM},
      {"maxTorque", &car.engine.maxTorque},
      {"torqueFactorAtMinRPM", &car.engine.torqueFactorAtMinRPM},
      {"torqueFactorAtMaxRPM", &car.engine.torqueFactorAtMaxRPM},
      {"resistanceFactorAtMinRPM", &car.engine.resistanceFactorAtMinRPM},
      {"resistanceFactorAtOptRPM", &car.engine.resistanceFactorAtOptRPM},
      {"resistanceFactorAtMaxRPM", &car.engine.resistanceFactorAtMaxRPM},
      // 10: the brake.
      {"wheelsMinTimeToBlock", &car.brake.wheelsMinTimeToBlock},
      // 11: the velocity damper, and the air.
      {"normalSpinDamping", &car.velocityDamper.normalSpinDamping},
      {"collisionSpinDamping", &car.velocityDamper.collisionSpinDamping},
      {"switchToCollisionSpinDampingSpeedThreshold", &car.velocityDamper.collisionThreshold},
      {"airDensity", &car.aerodynamics.airDensity},
      {"frontalArea", &car.aerodynamics.frontalArea},
      {"dragCoefficient", &car.aerodynamics.dragCoefficient},
      {"liftCoefficient", &car.aerodynamics.liftCoefficient},
  };
  for (const KitFloat& k : kKitFloats) {
    if (!is(name, k.name)) continue;
    *k.field = f;
    return true;
  }
  if (is(name, "maxRPM")) {
    // The new limit is stored first, because the transmission ratio is then worked out again for
    // the top speed.
    car.engine.maxRPM = f;
    kitCar_.updateTransmissionRatio(tuning_.topSpeed);
    return true;
  }
  if (is(name, "extraGravity")) {
    // Starts at zero, so no component is left undefined. Unlike the centre of mass, this vector is
    // not multiplied by the car's scale.
    paramtext::Vector3 v{};
    paramtext::readVector3(value, v);
    car.aerodynamics.extraGravity = {v.x, v.y, v.z, 0};
    return true;
  }
  if (is(name, "wheelsMasses")) {
    pp::VehicleWheelParams* wheel = at(car.data.wheels, index);
    if (!wheel) return false;
    wheel->mass = f;
    // The wheel's mass goes into what the kit derives, so the kit is initialised again.
    reinitKit();
    return true;
  }
  if (is(name, "maxBreakingTorque") || is(name, "wheelConnectedToHandbrake")) {
    // One lookup serves both names: the torque is taken as a float, the handbrake flag as an
    // integer compared with 0.
    pp::VehicleBrakeWheel* brake = at(car.brake.wheels, index);
    if (!brake) return false;
    if (is(name, "maxBreakingTorque"))
      brake->maxBreakingTorque = f;
    else
      brake->isConnectedToHandbrake = paramtext::readInt(value) != 0;
    return true;
  }
  if (is(name, "minPedalInputToBlock")) {
    // The index is ignored: all the wheels get the same pedal threshold.
    for (pp::VehicleBrakeWheel& brake : car.brake.wheels) brake.minPedalInputToBlock = f;
    return true;
  }

  // 12: the game's own record; the antenna takes its values at once.
  for (const Named& n : kGameFloats) {
    if (!is(name, n.name)) continue;
    // The conversion takes place here, once, so readers of the record use radians and metres per
    // second directly.
    tuning_.*n.field = f * n.unit;
    // The kit car holds its own copy of the boost values, which would otherwise stay old. It is
    // rebuilt for each name in the table, also for those that have no part in the boost.
    kitCar_.boost = boostTuningOf(tuning_);
    return true;
  }
  for (const NamedArray& n : kGameArrays) {
    if (!is(name, n.name)) continue;
    // For the two surface names the slot lies in the kit car's own list, so the write reaches the
    // ground friction without a copy.
    float* slot = n.element(tuning_, index);
    if (!slot) return false;
    *slot = f * n.unit;
    kitCar_.boost = boostTuningOf(tuning_);
    return true;
  }
  if (is(name, "rpmTremblingPeriod")) {
    tuning_.rpmTremblingPeriod = paramtext::readInt(value);
    return true;
  }
  for (const auto& n : kAntennaNames) {
    if (!is(name, n.name)) continue;
    tuning_.antenna.*n.field = f;
    // The whole antenna record is handed over, not just the changed field.
    antenna_.setValues(tuning_.antenna);
    return true;
  }

  // 13: the driver's and the camera's names.
  if (controller_ && controller_->setParameter(tag, name, index, value)) return true;
  // The camera is asked last, so it sees only names that neither the branches above nor the
  // controller took. Without a camera the name is refused.
  return camera_ && camera_->setParameter(tag, name, index, value);
}

}  // namespace game
