/*
 * Turns a vehicle with its tuning into a flat little-endian payload and builds a working vehicle
 * back from one. The layout is a fixed header, then the gear ratios, then one block per wheel.
 * Writer and reader walk through the fields in the same order with no tags between them, so a
 * change to one side has to be made to the other and to the size constants. The chassis and
 * phantom are stored as indices into a system's lists, so that system's bodies and phantoms must
 * be in place before reading. A payload that fails a check is logged and gives a null pointer.
 */
#include "platform/physics/vehicle_action_data.h"

#include <cstring>

#include "core/log/log_sink.h"
#include "platform/physics/system.h"

namespace platform::physics {

namespace {

// Sum of the fixed fields up to the tyre marks' point count: 16 bytes of counts and indices, 64 of
// name and 184 of tuning. It must change with any field added there.
constexpr std::uint32_t kHeaderSize = 264;
// 40 bytes of wheel parameters, 40 of suspension, 8 for steering and torque ratio, and 12 for the
// brake.
constexpr std::uint32_t kWheelSize = 100;
constexpr std::uint32_t kNameSize = 64;
constexpr std::uint32_t kMaxWheels = 16;
constexpr std::uint32_t kMaxGears = 16;
constexpr std::uint32_t kMaxTyremarkPoints = 1024;

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  // Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void f(float v) {
    std::uint32_t bits;
    // Copies the bit pattern, so a float comes back exactly as it was; 1.0f is 0x3F800000.
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  // Drops w, which the reader's v3() sets to 0.
  void v3(const Vector4& v) { f(v.x), f(v.y), f(v.z); }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Reads in order; the caller checked the size first.
class Reader {
 public:
  explicit Reader(const std::uint8_t* at) : at_(at) {}
  std::uint32_t u32() {
    std::uint32_t v = static_cast<std::uint32_t>(at_[0]) | static_cast<std::uint32_t>(at_[1]) << 8 |
                      static_cast<std::uint32_t>(at_[2]) << 16 | static_cast<std::uint32_t>(at_[3]) << 24;
    at_ += 4;
    return v;
  }
  float f() {
    std::uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  Vector4 v3() {
    // Declarators in one declaration are evaluated from left to right, so x, y and z are taken in
    // stream order. As arguments of a function call their order would be open.
    float x = f(), y = f(), z = f();
    return {x, y, z, 0};
  }
  // Returns a pointer into the payload itself, so it is usable only as long as the payload is.
  const std::uint8_t* skip(std::size_t n) {
    const std::uint8_t* was = at_;
    at_ += n;
    return was;
  }

 private:
  const std::uint8_t* at_;
};

void writeWheelParams(Writer& out, const VehicleWheelParams& p) {
  for (float v : {p.radius, p.mass, p.width, p.friction, p.viscosityFriction, p.maxFriction, p.slipAngle,
                  p.forceFeedbackMultiplier, p.maxContactBodyAcceleration})
    out.f(v);
  // One byte of axle and three zero bytes keep the block a multiple of four. The reader takes the
  // byte as signed, so an axle of -1 is stored as 255 and comes back as -1.
  const std::uint8_t axle[4] = {static_cast<std::uint8_t>(p.axle), 0, 0, 0};
  out.bytes(axle, 4);
}

VehicleWheelParams readWheelParams(Reader& in) {
  VehicleWheelParams p;
  for (float* v : {&p.radius, &p.mass, &p.width, &p.friction, &p.viscosityFriction, &p.maxFriction, &p.slipAngle,
                   &p.forceFeedbackMultiplier, &p.maxContactBodyAcceleration})
    *v = in.f();
  p.axle = static_cast<std::int8_t>(in.skip(4)[0]);
  return p;
}

// Logs the reason and returns null, so a failed check can leave the reader in a single statement.
cstl::RefPtr<Action> refuse(const char* why, std::uint32_t value) {
  vel::logSinkf(vel::MSG_ERROR, "physics", "Vehicle action: %s (%u)", why, value);
  return {};
}

}  // namespace

// The caller supplies the indices that the reader will look up, with kNoPhantom for a car without
// one. The lists per wheel are indexed up to wheelCount(), so they must be at least that long.
std::vector<std::uint8_t> writeVehicleAction(const VehicleInstance& car, std::uint32_t chassis, std::uint32_t phantom) {
  std::vector<std::uint8_t> bytes;
  Writer out(bytes);
  out.u32(chassis);
  out.u32(phantom);
  out.u32(static_cast<std::uint32_t>(car.wheelCount()));
  out.u32(static_cast<std::uint32_t>(car.transmission.gearsRatio.size()));
  char name[kNameSize] = {};
  // At most 63 characters go into the zeroed buffer, so the terminator that the reader insists on
  // is there even for a longer name.
  if (car.wheelCollide()) std::strncpy(name, car.wheelCollide()->className(), kNameSize - 1);
  out.bytes(name, kNameSize);
  const VehicleData& d = car.data;
  out.v3(d.gravity);
  for (float v : {d.frictionEqualizer, d.torqueRollFactor, d.torquePitchFactor, d.torqueYawFactor, d.extraTorqueFactor,
                  d.maxVelocityForPositionalFriction, d.chassisUnitInertiaYaw, d.chassisUnitInertiaRoll,
                  d.chassisUnitInertiaPitch})
    out.f(v);
  out.f(car.driverInput.slopeChangePointX), out.f(car.driverInput.initialSlope), out.f(car.driverInput.deadZone);
  out.u32(car.driverInput.autoReverse ? 1 : 0);
  out.f(car.steering.maxSteeringAngle), out.f(car.steering.maxSpeedFullSteeringAngle);
  const VehicleEngine& e = car.engine;
  for (float v : {e.maxTorque, e.minRPM, e.optRPM, e.maxRPM, e.torqueFactorAtMinRPM, e.torqueFactorAtMaxRPM,
                  e.resistanceFactorAtMinRPM, e.resistanceFactorAtOptRPM, e.resistanceFactorAtMaxRPM})
    out.f(v);
  const VehicleTransmission& t = car.transmission;
  for (float v : {t.downshiftRPM, t.upshiftRPM, t.primaryTransmissionRatio, t.clutchDelayTime, t.reverseGearRatio})
    out.f(v);
  out.f(car.brake.wheelsMinTimeToBlock);
  const VehicleAerodynamics& a = car.aerodynamics;
  out.f(a.airDensity), out.f(a.frontalArea), out.f(a.dragCoefficient), out.f(a.liftCoefficient);
  out.v3(a.extraGravity);
  const VehicleVelocityDamper& v = car.velocityDamper;
  out.f(v.normalSpinDamping), out.f(v.collisionSpinDamping), out.f(v.collisionThreshold);
  out.f(car.tyreMarks.minTyremarkEnergy), out.f(car.tyreMarks.maxTyremarkEnergy);
  out.u32(static_cast<std::uint32_t>(car.tyreMarks.pointsPerWheel()));
  for (float ratio : t.gearsRatio) out.f(ratio);
  for (int i = 0; i < car.wheelCount(); ++i) {
    auto w = static_cast<std::size_t>(i);
    writeWheelParams(out, d.wheels[w]);
    const VehicleSuspensionWheel& s = car.suspension.wheels[w];
    out.f(s.length), out.f(s.strength), out.f(s.dampingCompression), out.f(s.dampingRelaxation);
    out.v3(s.hardpointChassisSpace);
    out.v3(s.directionChassisSpace);
    out.u32(car.steering.doesWheelSteer[w] ? 1 : 0);
    out.f(t.wheelsTorqueRatio[w]);
    const VehicleBrakeWheel& b = car.brake.wheels[w];
    out.f(b.maxBreakingTorque), out.f(b.minPedalInputToBlock);
    out.u32(b.isConnectedToHandbrake ? 1 : 0);
  }
  return bytes;
}

cstl::RefPtr<Action> readVehicleAction(const std::uint8_t* payload, std::uint32_t size, const System& system) {
  // Comes before any read because Reader does not check bounds itself.
  if (!payload || size < kHeaderSize) return refuse("the payload is shorter than its header", size);
  Reader in(payload);
  std::uint32_t chassis = in.u32(), phantom = in.u32(), wheels = in.u32(), gears = in.u32();
  // The counts are limited before they enter the size formula, so it cannot overflow: 16 wheels
  // and 16 gears come to 264 + 64 + 1600 = 1928 bytes.
  if (wheels < 1 || wheels > kMaxWheels) return refuse("the wheel count is out of range", wheels);
  if (gears < 1 || gears > kMaxGears) return refuse("the gear count is out of range", gears);
  // The match must be exact, so all the reads below stay inside the payload. Four wheels and five
  // gears need 264 + 20 + 400 = 684 bytes.
  if (size != kHeaderSize + 4 * gears + kWheelSize * wheels) return refuse("the payload's size does not match", size);
  if (chassis >= system.rigidBodies().size()) return refuse("the chassis is no body of the system", chassis);
  if (phantom != kNoPhantom && phantom >= system.phantoms().size())
    return refuse("the phantom is none of the system's", phantom);
  const char* name = reinterpret_cast<const char*>(in.skip(kNameSize));
  // The name is used as a C string below, for the lookup and for the log, so a zero must lie
  // within its 64 bytes.
  if (std::memchr(name, 0, kNameSize) == nullptr) return refuse("the wheel collide's name is unterminated", kNameSize);
  RigidBody* body = system.rigidBodies()[chassis].get();
  cstl::RefPtr<VehicleInstance> car = VehicleInstance::create(body);
  if (!car) return refuse("the chassis is no dynamic body", chassis);
  cstl::RefPtr<VehicleRaycastWheelCollide> collide;
  // With a phantom, the object made by name serves only as a pattern: its clone is tied to the
  // system's phantom. Without one, the made object is used directly.
  if (phantom != kNoPhantom) {
    cstl::RefPtr<VehicleRaycastWheelCollide> maker = VehicleRaycastWheelCollide::createByName(name);
    Phantom* target = system.phantoms()[phantom].get();
    if (maker) collide = maker->clone(&target, 1);
  } else {
    collide = VehicleRaycastWheelCollide::createByName(name);
  }
  if (!collide) {
    vel::logSinkf(vel::MSG_ERROR, "physics", "Vehicle action: no wheel collide class \"%s\"", name);
    return {};
  }
  // The payload holds no filter word, so the wheels take the chassis' own.
  collide->setFilterWord(body->filterWord());
  car->setWheelCollide(collide.get());

  VehicleData& d = car->data;
  d.gravity = in.v3();
  for (float* v : {&d.frictionEqualizer, &d.torqueRollFactor, &d.torquePitchFactor, &d.torqueYawFactor,
                   &d.extraTorqueFactor, &d.maxVelocityForPositionalFriction, &d.chassisUnitInertiaYaw,
                   &d.chassisUnitInertiaRoll, &d.chassisUnitInertiaPitch})
    *v = in.f();
  car->driverInput.slopeChangePointX = in.f();
  car->driverInput.initialSlope = in.f();
  car->driverInput.deadZone = in.f();
  // Any nonzero value counts as true, though the writer stores just 0 or 1.
  car->driverInput.autoReverse = in.u32() != 0;
  car->steering.maxSteeringAngle = in.f();
  car->steering.maxSpeedFullSteeringAngle = in.f();
  VehicleEngine& e = car->engine;
  for (float* v : {&e.maxTorque, &e.minRPM, &e.optRPM, &e.maxRPM, &e.torqueFactorAtMinRPM, &e.torqueFactorAtMaxRPM,
                   &e.resistanceFactorAtMinRPM, &e.resistanceFactorAtOptRPM, &e.resistanceFactorAtMaxRPM})
    *v = in.f();
  VehicleTransmission& t = car->transmission;
  for (float* v : {&t.downshiftRPM, &t.upshiftRPM, &t.primaryTransmissionRatio, &t.clutchDelayTime,
                   &t.reverseGearRatio})
    *v = in.f();
  car->brake.wheelsMinTimeToBlock = in.f();
  VehicleAerodynamics& a = car->aerodynamics;
  for (float* v : {&a.airDensity, &a.frontalArea, &a.dragCoefficient, &a.liftCoefficient}) *v = in.f();
  a.extraGravity = in.v3();
  VehicleVelocityDamper& damper = car->velocityDamper;
  for (float* v : {&damper.normalSpinDamping, &damper.collisionSpinDamping, &damper.collisionThreshold}) *v = in.f();
  car->tyreMarks.minTyremarkEnergy = in.f();
  car->tyreMarks.maxTyremarkEnergy = in.f();
  std::uint32_t points = in.u32();
  // Checked here because this is where the value is reached, and before init() is given it. The
  // unfinished car is released when the function returns.
  if (points < 1 || points > kMaxTyremarkPoints) return refuse("the tyre marks' point count is out of range", points);
  car->tyreMarks.init(static_cast<int>(wheels), static_cast<int>(points));
  // The lists are filled by appending, which relies on a newly created car starting with them
  // empty.
  for (std::uint32_t g = 0; g < gears; ++g) t.gearsRatio.push_back(in.f());
  for (std::uint32_t w = 0; w < wheels; ++w) {
    d.wheels.push_back(readWheelParams(in));
    VehicleSuspensionWheel s;
    for (float* v : {&s.length, &s.strength, &s.dampingCompression, &s.dampingRelaxation}) *v = in.f();
    s.hardpointChassisSpace = in.v3();
    s.directionChassisSpace = in.v3();
    car->suspension.wheels.push_back(s);
    car->steering.doesWheelSteer.push_back(in.u32() != 0);
    t.wheelsTorqueRatio.push_back(in.f());
    VehicleBrakeWheel b;
    b.maxBreakingTorque = in.f();
    b.minPedalInputToBlock = in.f();
    b.isConnectedToHandbrake = in.u32() != 0;
    car->brake.wheels.push_back(b);
  }
  // Comes last, since init() compares the components' lists with the wheels and they are complete
  // only now.
  if (!car->init()) return refuse("the kit refuses the car", wheels);
  return car;
}

void registerVehicleActionKind() { registerActionKind(kVehicleActionKind, &readVehicleAction); }

}  // namespace platform::physics
