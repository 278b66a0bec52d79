/*
 * Builds an initialised kit vehicle from two sources: named values in a setup file, and binary
 * wheel records that supply geometry, mass and axle numbers. Named values are read through one
 * small reader that puts a default in place of an absent name. The records are checked first, then
 * the vehicle's components are filled one after another. The transmission has to follow the wheel
 * data and the engine, because its primary ratio is computed from the partly filled kit. The
 * friction map is attached near the end, and init runs last over the finished components.
 */
#include "vehicle/kit/kit_setup.h"

#include <cmath>

#include "core/log/log_sink.h"
#include "setup/format/gsf_file.h"
#include "vehicle/kit/compiled_wheel.h"
#include "vehicle/kit/friction_map_wheel_collide.h"
#include "vehicle/kit/transmission_ratio.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kKmhToMs = 0.2777778f;
constexpr float kGravity = -9.8f;
// Indexed by gear from 0, so first gear is 2.0 and fourth 0.75. The literal 4 in setTransmission
// has to match this length.
constexpr float kGearDefaults[] = {2.0f, 1.5f, 1.0f, 0.75f};
constexpr int kTyremarkPoints = 128;
constexpr float kMaxTyremarkEnergy = 280.0f;

// Index -1 reads the single value, 0 and up an element.
class Values {
 public:
  // Keeps only a reference, so the setup file has to outlive the reader.
  explicit Values(const gsf2::GSF_FILE& file) : file_(file) {}
  float f(const char* name, float fallback, int index = -1) const {
    float value = fallback;
    // The fallback is returned explicitly, so whatever a failed lookup leaves in value has no
    // effect.
    return file_.GetFloat(name, index, &value, 0) ? value : fallback;
  }
  int i(const char* name, int fallback, int index = -1) const {
    std::int32_t value = fallback;
    return file_.GetInt(name, index, &value, 0) ? value : fallback;
  }
  // Uses the same float lookup as f, so an element found here is one that f will return.
  bool has(const char* name, int index) const {
    float value;
    return file_.GetFloat(name, index, &value, 0);
  }
  pp::Vector4 v(const char* name, const pp::Vector4& fallback) const {
    gsf2::R3DV value{fallback.x, fallback.y, fallback.z};
    // An absent name gives back the whole fallback, its w included; a value from the file gets w =
    // 0.
    if (!file_.GetR3DV(name, -1, &value, 0)) return fallback;
    return {value[0], value[1], value[2], 0};
  }

 private:
  const gsf2::GSF_FILE& file_;
};

// The format has to take exactly one int.
void report(const char* format, int value) { vel::logSinkf(vel::MSG_ERROR, "vehicle", format, value); }

cstl::RefPtr<pp::VehicleInstance> refuse(const char* format, int value) {
  report(format, value);
  return {};
}

void setVehicleData(pp::VehicleInstance& kit, const Values& in, const std::uint8_t* records, int wheels) {
  pp::VehicleData& d = kit.data;
  d.gravity = {0, kGravity, 0, 0};
  d.chassisUp = {0, 1, 0, 0};
  d.chassisForward = {0, 0, 1, 0};
  // With y up and z forward, right is forward × up = (0, 0, 1) × (0, 1, 0) = (-1, 0, 0), so the
  // car's right side lies on negative x.
  d.chassisRight = {-1, 0, 0, 0};
  d.frictionEqualizer = in.f("frictionEqualizer", 0.5f);
  d.torqueRollFactor = in.f("torqueRollFactor", 0.625f);
  d.torquePitchFactor = in.f("torquePitchFactor", 0.5f);
  d.torqueYawFactor = in.f("torqueYawFactor", 1.5f);
  d.chassisUnitInertiaYaw = in.f("chassisUnitInertiaYaw", 1.0f);
  d.chassisUnitInertiaRoll = in.f("chassisUnitInertiaRoll", 1.0f);
  d.chassisUnitInertiaPitch = in.f("chassisUnitInertiaPitch", 1.0f);
  d.extraTorqueFactor = in.f("extraTorqueFactor", -0.5f);
  d.maxVelocityForPositionalFriction = in.f("maxVelocityForPositionalFriction", 0.0f);
  // Emptied first because the loop appends. The list must end up with one entry per record, in
  // record order, since the other per-wheel lists use the same index.
  d.wheels.clear();
  float feedback = in.f("wheelsForceFeedbackMultiplier", 0.1f);
  for (int w = 0; w < wheels; ++w) {
    pp::VehicleWheelParams p = readCompiledWheel(records + static_cast<std::size_t>(w) * kCompiledWheelSize).params;
    p.friction = in.f("wheelsFriction", 1.5f, w);
    p.slipAngle = in.f("wheelsSlipAngle", 0.0f, w) * kDegreesToRadians;
    p.viscosityFriction = in.f("wheelsViscosityFriction", 0.25f, w);
    p.maxFriction = 20.0f;
    p.forceFeedbackMultiplier = feedback;
    // The constant is negative, hence fabs: the limit is twice gravity, 19.6.
    p.maxContactBodyAcceleration = 2.0f * std::fabs(kGravity);
    d.wheels.push_back(p);
  }
}

bool setTransmission(pp::VehicleInstance& kit, const Values& in, int wheels) {
  int gears = in.i("numGears", 4);
  if (gears < 1) {
    report("Vehicle set-up: \"numGears\" is %d; a car needs a gear", gears);
    return false;
  }
  pp::VehicleTransmission& t = kit.transmission;
  t.gearsRatio.clear();
  for (int g = 0; g < gears; ++g) {
    // The defaults stop at the fourth gear.
    if (g >= 4 && !in.has("gearsRatios", g)) {
      // g counts from 0 and the message from 1: with numGears = 5 and no fifth element, g is 4 and
      // gear 5 is named.
      report("Vehicle set-up: gear %d has no \"gearsRatios\" element", g + 1);
      return false;
    }
    // Past the fourth gear the check above has already found the element, so the 0 fallback is not
    // reached.
    t.gearsRatio.push_back(in.f("gearsRatios", g < 4 ? kGearDefaults[g] : 0.0f, g));
  }
  t.wheelsTorqueRatio.clear();
  // Without shares in the file the wheels split the torque equally, 0.25 each for four wheels, so
  // the shares add up to 1.
  for (int w = 0; w < wheels; ++w) t.wheelsTorqueRatio.push_back(in.f("wheelsTorqueRatios", 1.0f / wheels, w));
  t.downshiftRPM = in.f("downshiftRPM", 3500.0f);
  t.upshiftRPM = in.f("upshiftRPM", 6500.0f);
  t.clutchDelayTime = in.f("clutchDelayTime", 0.0f);
  t.reverseGearRatio = in.f("reverseGearRatio", 1.0f);
  float topSpeed = in.f("topSpeed", 120.0f);
  // Needs the wheel radii, torque shares and engine speeds already in the kit. With the defaults
  // and wheels of 0.35 m, 120 km/h is 33.33 m/s or 909.46 rpm at the wheel, and 7500 / 909.46
  // gives about 8.247. Getting no ratio is only a warning: the kit keeps the one it has and set-up
  // goes on.
  if (std::optional<float> ratio = primaryTransmissionRatio(kit, topSpeed))
    t.primaryTransmissionRatio = *ratio;
  else
    vel::logSinkf(vel::MSG_WARNING, "vehicle", "Vehicle set-up: no transmission ratio for a top speed of %g km/h",
                  static_cast<double>(topSpeed));
  return true;
}

}  // namespace

cstl::RefPtr<pp::VehicleInstance> setUpKitVehicle(const gsf2::GSF_FILE& setup, pp::RigidBody* chassis,
                                                  const std::uint8_t* wheelRecords, std::size_t recordBytes) {
  // Zero bytes need their own test, because 0 % kCompiledWheelSize is 0 and would pass as a whole
  // number of wheels.
  if (!wheelRecords || recordBytes == 0 || recordBytes % kCompiledWheelSize != 0)
    return refuse("Vehicle set-up: the wheel records are %d bytes, no whole number of wheels",
                  static_cast<int>(recordBytes));
  cstl::RefPtr<pp::VehicleInstance> kit = pp::VehicleInstance::create(chassis);
  if (!kit) {
    vel::logSink(vel::MSG_ERROR, "vehicle", "Vehicle set-up: the chassis is no dynamic body");
    return {};
  }
  int wheels = static_cast<int>(recordBytes / kCompiledWheelSize);
  Values in(setup);
  float scale = in.f("scale", 1.0f);
  // The negated comparison also catches NaN, which scale <= 0 would let through to the spring
  // divisions below.
  if (!(scale > 0)) {
    vel::logSinkf(vel::MSG_WARNING, "vehicle", "Vehicle set-up: \"scale\" %g is not positive; 1 is used",
                  static_cast<double>(scale));
    scale = 1.0f;
  }

  setVehicleData(*kit, in, wheelRecords, wheels);
  kit->tyreMarks.init(wheels, kTyremarkPoints);

  kit->driverInput.slopeChangePointX = in.f("slopeChangePointX", 0.0f);
  kit->driverInput.initialSlope = in.f("initialSlope", 0.0f);
  kit->driverInput.deadZone = 0.0f;
  kit->driverInput.autoReverse = true;

  kit->steering.maxSteeringAngle = in.f("maxSteeringAngle", 45.0f) * kDegreesToRadians;
  // The file gives degrees and km/h, the kit takes radians and m/s: 45 becomes about 0.785 and 120
  // about 33.33.
  kit->steering.maxSpeedFullSteeringAngle = in.f("maxSpeedFullSteeringAngle", 120.0f) * kKmhToMs;
  kit->steering.doesWheelSteer.clear();
  for (int w = 0; w < wheels; ++w) kit->steering.doesWheelSteer.push_back(in.i("doesWheelSteer", 1, w) != 0);

  pp::VehicleEngine& e = kit->engine;
  e.maxTorque = in.f("maxTorque", 500.0f);
  e.minRPM = in.f("minRPM", 1000.0f);
  e.optRPM = in.f("optRPM", 5500.0f);
  e.maxRPM = in.f("maxRPM", 7500.0f);
  e.torqueFactorAtMinRPM = in.f("torqueFactorAtMinRPM", 0.8f);
  e.torqueFactorAtMaxRPM = in.f("torqueFactorAtMaxRPM", 0.8f);
  e.resistanceFactorAtMinRPM = in.f("resistanceFactorAtMinRPM", 0.05f);
  e.resistanceFactorAtOptRPM = in.f("resistanceFactorAtOptRPM", 0.1f);
  e.resistanceFactorAtMaxRPM = in.f("resistanceFactorAtMaxRPM", 0.3f);

  if (!setTransmission(*kit, in, wheels)) return {};

  kit->brake.wheels.clear();
  float block = in.f("minPedalInputToBlock", 0.9f);
  for (int w = 0; w < wheels; ++w)
    kit->brake.wheels.push_back(
        {in.f("maxBreakingTorque", 1500.0f, w), block, in.i("wheelConnectedToHandbrake", 1, w) != 0});
  kit->brake.wheelsMinTimeToBlock = in.f("wheelsMinTimeToBlock", 1000.0f);

  kit->suspension.wheels.clear();
  // Spring values are listed per axle, while the kit wants them per wheel, so wheels with the same
  // axle number read the same element. With strengths {40, 60} and a scale of 2, the wheels of
  // axle 0 get 20 and those of axle 1 get 30.
  for (int w = 0; w < wheels; ++w) {
    CompiledWheel compiled = readCompiledWheel(wheelRecords + static_cast<std::size_t>(w) * kCompiledWheelSize);
    int axle = compiled.params.axle;
    float damping = in.f("axlesSpringsDampingCompressionRelaxation", 3.0f, axle) / scale;
    pp::VehicleSuspensionWheel s;
    s.strength = in.f("axlesSpringsStrength", 50.0f, axle) / scale;
    s.dampingCompression = s.dampingRelaxation = damping;
    s.length = compiled.suspensionLength;
    s.hardpointChassisSpace = {compiled.hardPoint.x, compiled.hardPoint.y, compiled.hardPoint.z, 0};
    s.directionChassisSpace = {0, -1, 0, 0};
    kit->suspension.wheels.push_back(s);
  }

  pp::VehicleAerodynamics& a = kit->aerodynamics;
  a.airDensity = in.f("airDensity", 1.3f);
  a.frontalArea = in.f("frontalArea", 1.0f);
  a.dragCoefficient = in.f("dragCoefficient", 0.7f);
  a.liftCoefficient = in.f("liftCoefficient", -0.3f);
  a.extraGravity = in.v("extraGravity", {0, -8.0f, 0, 0});

  kit->velocityDamper.normalSpinDamping = in.f("normalSpinDamping", 1.0f);
  kit->velocityDamper.collisionSpinDamping = in.f("collisionSpinDamping", 4.0f);
  kit->velocityDamper.collisionThreshold = in.f("switchToCollisionSpinDampingSpeedThreshold", 1.0f);

  cstl::RefPtr<FrictionMapVehicleRaycastWheelCollide> collide = FrictionMapVehicleRaycastWheelCollide::create();
  // The wheel collide carries the chassis's filter word, so both are filtered by the same word.
  collide->setFilterWord(chassis->filterWord());
  kit->setWheelCollide(collide.get());
  kit->tyreMarks.minTyremarkEnergy = 0.0f;
  kit->tyreMarks.maxTyremarkEnergy = kMaxTyremarkEnergy;

  kit->driverStatus = {0.3f, -0.4f, false, false};

  // Has to stay after all the component assignments, since init judges the vehicle as filled so
  // far.
  if (!kit->init()) return refuse("Vehicle set-up: the kit refuses the vehicle of %d wheels", wheels);
  return kit;
}

}  // namespace game
