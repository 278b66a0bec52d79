/*
 * Moves a car by changing the velocity of its chassis body once per physics step. applyAction
 * turns the driver's status into pedal, steering and direction, turns those into a torque per
 * wheel, damps and pushes the chassis, and then solves springs and friction at the wheels' ray
 * contacts. The spin found for each wheel feeds the engine speed of the next step, so wheels_, the
 * gear and the clutch timer carry over between steps. The step indexes the per-wheel lists without
 * checks and relies on init() having matched their sizes; until init() succeeds applyAction does
 * nothing.
 */
#include "platform/physics/vehicle_instance.h"

#include <algorithm>
#include <cmath>

#include "core/log/log_sink.h"
#include "platform/physics/detail_bullet.h"
#include "platform/physics/system.h"
#include "platform/physics/world.h"

namespace platform::physics {

using detail::fromBt;
using detail::toBt;

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kRadPerSecondToRpm = 9.54929659f;
// Braking a car slower than this (m/s) turns into reversing, and
// accelerating a reversing one slower than this ends it.
constexpr float kAutoReverseSpeed = 1.0f;
// Sizes the impulse array on solveWheels' stack; init() refuses a car with more wheels.
constexpr int kMaxWheels = 16;
// Sizes the arrays solveWheels indexes by a wheel's axle number, which init() holds to 0 to 7.
constexpr int kMaxAxles = 8;
constexpr int kFrictionPasses = 4;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Returns false so that init() can log and fail in one statement.
bool report(const char* what, std::size_t have, int wheels) {
  vel::logSinkf(vel::MSG_ERROR, "physics", "Vehicle kit: %s has %zu entries for %d wheels", what, have, wheels);
  return false;
}

// The velocity of a body's point, zero for no body or a fixed one.
btVector3 velocityAt(const CollisionObject* object, const btVector3& point) {
  if (!object || !object->isRigidBody()) return btVector3(0, 0, 0);
  const btRigidBody* body = static_cast<const RigidBody*>(object)->nativeBody();
  return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

// 1 / (1/m + (r×d)·I⁻¹(r×d)): the mass a push along d at r meets.
float effectiveMass(const btRigidBody& body, const btVector3& r, const btVector3& d) {
  btVector3 rd = r.cross(d);
  float inverse = body.getInvMass() + rd.dot(body.getInvInertiaTensorWorld() * rd);
  // A body with no inverse mass along d gives 0, so the impulse computed from it vanishes instead
  // of dividing by zero.
  return inverse > 0 ? 1.0f / inverse : 0.0f;
}

}  // namespace

// The friction work of one touching wheel during a single solveWheels call. Vectors are in world
// space, and drive, brake and the limits are impulses over the whole step (force times dt), not
// forces.
struct VehicleInstance::WheelImpulse {
  int wheel;
  btVector3 point;
  btVector3 forward;
  btVector3 side;
  // What the pass found so far: the brake's and the side's impulses, their
  // sum with the drive as applied, and whether it hit the bound.
  float drive;
  float brake;
  // The most the brake and engine resistance may give either way; a locked wheel ignores it.
  float brakeLimit;
  // The friction bound on the length of the combined forward and side impulse.
  float limit;
  btVector3 applied;
  bool locked;
  bool sliding;
};

void VehicleInstance::applyFriction(const btVector3& impulse, const btVector3& r, const btVector3& up,
                                    const btVector3& forward, const btVector3& right) {
  // The linear part acts in full, while the turn is split along the chassis axes and each part
  // scaled by its own factor. effectiveMass knows nothing of these factors, so one friction pass
  // does not cancel the slip exactly and the later passes work on the remainder.
  btRigidBody* body = chassis_->nativeBody();
  body->applyCentralImpulse(impulse);
  btVector3 turn = r.cross(impulse);
  body->applyTorqueImpulse(right * (turn.dot(right) * data.torquePitchFactor) +
                           up * (turn.dot(up) * data.torqueYawFactor) +
                           forward * (turn.dot(forward) * data.torqueRollFactor));
}

// The wheel's push back on a moving body it stands on, held to the wheel's
// largest contact-body acceleration.
void VehicleInstance::pushGround(const VehicleWheelState& w, std::size_t wheel, const btVector3& impulse,
                                 const btVector3& point, float dt) {
  // The caller must have checked that contactBody is set. Fixed and keyframed ground takes no
  // push.
  if (!w.contactBody->isRigidBody()) return;
  auto* ground = static_cast<RigidBody*>(w.contactBody);
  if (!ground->isMoving() || ground->isKeyframed()) return;
  btRigidBody* other = ground->nativeBody();
  btVector3 push = -impulse;
  // The cap is an impulse and holds per call: 19.6 m/s² on a 100 kg body over 0.02 s allows 39.2
  // N·s. A longer push is shortened but keeps its direction, and the chassis keeps its full
  // impulse.
  float most = data.wheels[wheel].maxContactBodyAcceleration * dt * ground->mass();
  if (push.length() > most) push *= most / push.length();
  other->applyImpulse(push, point - other->getCenterOfMassPosition());
  // A sleeping body would not move under the impulse.
  other->activate();
}

VehicleInstance::VehicleInstance(RigidBody* chassis) : chassis_(chassis) {}

VehicleInstance::~VehicleInstance() = default;

// Gives an empty pointer for a null, fixed or keyframed chassis, since the car is driven by
// impulses that such a body would not follow.
cstl::RefPtr<VehicleInstance> VehicleInstance::create(RigidBody* chassis) {
  if (!chassis || chassis->isFixed() || chassis->isKeyframed()) return {};
  return physics::create<VehicleInstance>(chassis);
}

// The collide is tied to this car by the next init(), which builds a default one if none is set.
void VehicleInstance::setWheelCollide(VehicleRaycastWheelCollide* collide) { wheelCollide_.reset(collide); }

// Checks every list the step indexes by wheel before anything is resized. initialized_ drops
// first, so a failed init() leaves a car that applyAction ignores, even if it ran before.
bool VehicleInstance::init() {
  initialized_ = false;
  int n = wheelCount();
  auto size = static_cast<std::size_t>(n);
  if (n == 0) return report("the vehicle data", 0, 0);
  if (steering.doesWheelSteer.size() != size) return report("the steering", steering.doesWheelSteer.size(), n);
  if (transmission.wheelsTorqueRatio.size() != size)
    return report("the transmission's torque ratios", transmission.wheelsTorqueRatio.size(), n);
  if (transmission.gearsRatio.empty()) return report("the transmission's gears", 0, n);
  if (brake.wheels.size() != size) return report("the brake", brake.wheels.size(), n);
  if (suspension.wheels.size() != size) return report("the suspension", suspension.wheels.size(), n);
  if (n > kMaxWheels) return report("the vehicle data", size, kMaxWheels);
  for (const VehicleWheelParams& p : data.wheels)
    if (p.axle < 0 || p.axle >= kMaxAxles) {
      vel::logSinkf(vel::MSG_ERROR, "physics", "Vehicle kit: axle %d is outside 0 to %d", p.axle, kMaxAxles - 1);
      return false;
    }

  float m = chassis_->mass();
  // The components go by the body's x, y and z, which with the default chassis axes are right
  // (pitch), up (yaw) and forward (roll).
  Vector4 inertia = {m * data.chassisUnitInertiaPitch, m * data.chassisUnitInertiaYaw, m * data.chassisUnitInertiaRoll, 0};
  const Vector4& had = chassis_->inertia();
  if (had.x != inertia.x || had.y != inertia.y || had.z != inertia.z)
    chassis_->setMassProperties(m, inertia, chassis_->centreOfMass());
  // The car is driven by its action, which a sleeping body would not hear.
  chassis_->nativeBody()->forceActivationState(DISABLE_DEACTIVATION);

  wheels_.resize(size);
  hits_.resize(size);
  found_.resize(size);
  driveTorque_.resize(size);
  resistanceTorque_.resize(size);
  // The current gear survives a repeated init() unless the list has become shorter: gear 4 with
  // three ratios becomes 2. The check for an empty list above keeps the result from going below 0.
  gear_ = std::min(gear_, static_cast<int>(transmission.gearsRatio.size()) - 1);
  // Marks that already fit the wheel count are left alone, which keeps a points-per-wheel setting
  // made earlier, as cloneFor does.
  if (tyreMarks.wheelCount() != n) tyreMarks.init(n, VehicleTyreMarks::kDefaultPointsPerWheel);
  if (!wheelCollide_) wheelCollide_ = VehicleRaycastWheelCollide::create();
  if (!wheelCollide_ || !wheelCollide_->init(*this)) return false;
  // Needs wheels_ at its new size and the suspension list checked, as it reads both by the same
  // index.
  teleported();
  initialized_ = true;
  return true;
}

// The wheels hold plain pointers to what they stand on. Letting go here keeps wheelsOnGround() and
// other readers of the wheel states from using a removed object before the next step casts the
// rays again.
void VehicleInstance::objectRemoved(const CollisionObject& object) {
  for (VehicleWheelState& w : wheels_)
    if (w.contactBody == &object) {
      w.contactBody = nullptr;
      w.suspensionForce = 0;
    }
}

// Drops every contact and lets the springs out to full length, as the old ground says nothing
// about the new place. The phantom is moved to the chassis at once, and the tyre marks are cleared
// so that none joins the two places. Wheel spin and gear are kept.
void VehicleInstance::teleported() {
  for (std::size_t i = 0; i < wheels_.size(); ++i) {
    VehicleWheelState& w = wheels_[i];
    w.contactBody = nullptr;
    w.suspensionLength = suspension.wheels[i].length;
    w.suspensionForce = 0;
    w.skidEnergyDensity = w.forwardSlipVelocity = w.sideSlipVelocity = 0;
  }
  if (wheelCollide_ && wheelCollide_->phantom()) wheelCollide_->phantom()->setTransform(chassis_->transform());
  tyreMarks.clear();
}

void VehicleInstance::addToWorld(World& world) {
  world.addAction(this);
  if (wheelCollide_) wheelCollide_->addToWorld(world);
}

// Undoes addToWorld in reverse order.
void VehicleInstance::removeFromWorld(World& world) {
  if (wheelCollide_) wheelCollide_->removeFromWorld(world);
  world.removeAction(this);
}

// Chassis space: the axis about which a positive angle turns forward towards right.
btVector3 VehicleInstance::rightTurnAxis() const {
  btVector3 up = toBt(data.chassisUp);
  return up.cross(toBt(data.chassisForward)).dot(toBt(data.chassisRight)) > 0 ? up : -up;
}

// Signed: negative while the car rolls backwards.
float VehicleInstance::forwardSpeed() const {
  const btRigidBody* body = chassis_->nativeBody();
  return body->getLinearVelocity().dot(body->getWorldTransform().getBasis() * toBt(data.chassisForward));
}

// The length of the whole velocity, sideways and vertical motion included, so it has no sign.
float VehicleInstance::speedKmh() const { return chassis_->nativeBody()->getLinearVelocity().length() * 3.6f; }

int VehicleInstance::wheelsOnGround() const {
  return static_cast<int>(std::count_if(wheels_.begin(), wheels_.end(), [](auto& w) { return w.contactBody; }));
}

Vector4 VehicleInstance::wheelHardPointWorld(int i) const {
  return fromBt(toBt(chassis_->transform()) * toBt(suspension.wheels[static_cast<std::size_t>(i)].hardpointChassisSpace));
}

Transform VehicleInstance::wheelTransform(int i) const {
  auto at = static_cast<std::size_t>(i);
  const VehicleWheelState& w = wheels_[at];
  btTransform chassis = toBt(chassis_->transform());
  // The wheel centre hangs from the hard point along the suspension direction by the current
  // length, which solveWheels updates each step.
  btVector3 centre = chassis * toBt(suspension.wheels[at].hardpointChassisSpace) +
                     chassis.getBasis() * toBt(suspension.wheels[at].directionChassisSpace) * w.suspensionLength;
  btQuaternion steer(rightTurnAxis(), w.steeringAngle);
  btQuaternion spin(toBt(data.chassisRight), -w.spinAngle);
  // Read from right to left: the wheel first spins about its axle, is then steered, and then
  // follows the chassis. Swapping steer and spin would make the steering axis roll with the wheel.
  btTransform placed(chassis.getRotation() * steer * spin, centre);
  return fromBt(placed);
}

// Must run before updateDrivetrain, which reads reversing_ and accelerator_ from here.
void VehicleInstance::readDriverInput() {
  float forward = forwardSpeed();
  float steer = driverInput.response(driverStatus.positionX);
  float pedal = driverInput.response(driverStatus.positionY);
  // The button wins over everything else. With auto-reverse, reversing_ is a latch: a pedal of
  // -0.6 at 5 m/s brakes, and once the forward speed falls below 1 m/s the same pedal drives
  // backwards at 0.6. It stays set until the pedal turns positive with the car slower than 1 m/s
  // backwards.
  if (driverStatus.reverseButtonPressed) {
    reversing_ = true;
  } else if (!driverInput.autoReverse) {
    reversing_ = false;
  } else if (!reversing_ && pedal < 0 && forward < kAutoReverseSpeed) {
    reversing_ = true;
  } else if (reversing_ && pedal > 0 && forward > -kAutoReverseSpeed) {
    reversing_ = false;
  }
  // In reverse the two halves of the pedal swap roles, so at most one of accelerator and brake is
  // above zero.
  accelerator_ = std::max(0.0f, reversing_ ? -pedal : pedal);
  brakePedal_ = std::max(0.0f, reversing_ ? pedal : -pedal);
  handbrake_ = driverStatus.handbrakeButtonPressed;
  steeringAngle_ = steer * steering.angleLimit(std::fabs(forward));
}

// Works on the wheel spins the previous step left behind and writes the torques that solveWheels
// applies.
void VehicleInstance::updateDrivetrain(float dt) {
  float spin = 0;
  // Weighted by torque share, so an undriven wheel (share 0) has no say. Two wheels with share 0.5
  // at 50 rad/s give 50, and with a total ratio of 3 about 1432 rpm.
  for (std::size_t i = 0; i < wheels_.size(); ++i) spin += wheels_[i].spinVelocity * transmission.wheelsTorqueRatio[i];
  int gears = static_cast<int>(transmission.gearsRatio.size());
  // The car leaves reverse in the lowest gear.
  if (reversing_) gear_ = 0;
  float ratio = (reversing_ ? transmission.reverseGearRatio : transmission.gearsRatio[static_cast<std::size_t>(gear_)]) *
                transmission.primaryTransmissionRatio;
  rpm_ = std::fabs(spin * kRadPerSecondToRpm * ratio);
  // While the timer runs there is no further shift, which keeps the gearbox from hunting. With a
  // delay of 0.05 s and steps of 0.02 s the timer reads 0.05, 0.03, 0.01, -0.01, so the drive is
  // cut for three steps. With no delay the clutch stays engaged and the new gear's ratio counts
  // from the next step.
  if (clutchTimer_ > 0) {
    clutchTimer_ -= dt;
  } else if (!reversing_ && rpm_ > transmission.upshiftRPM && gear_ < gears - 1) {
    ++gear_;
    clutchTimer_ = transmission.clutchDelayTime;
  } else if (!reversing_ && rpm_ < transmission.downshiftRPM && gear_ > 0) {
    --gear_;
    clutchTimer_ = transmission.clutchDelayTime;
  }
  bool engaged = clutchTimer_ <= 0;
  float engineRpm = std::max(rpm_, engine.minRPM);
  // At standstill with the default engine and full pedal this is 500 · 0.8 = 400 N·m times the
  // ratio; with ratio 3 and a share of 0.5 a wheel gets 600 N·m. Reverse only flips the sign.
  float drive = engaged ? engine.torque(engineRpm) * accelerator_ * ratio * (reversing_ ? -1.0f : 1.0f) : 0.0f;
  // Has no direction: solveWheels adds it to the brake torque, which acts against whatever motion
  // there is.
  float resistance = engaged ? engine.resistance(engineRpm) * std::fabs(ratio) : 0.0f;
  for (std::size_t i = 0; i < wheels_.size(); ++i) {
    driveTorque_[i] = drive * transmission.wheelsTorqueRatio[i];
    resistanceTorque_[i] = resistance * transmission.wheelsTorqueRatio[i];
  }
}

void VehicleInstance::dampAndPush(float dt) {
  btRigidBody* body = chassis_->nativeBody();
  btVector3 w = body->getAngularVelocity();
  float damping = w.length() > velocityDamper.collisionThreshold ? velocityDamper.collisionSpinDamping
                                                                  : velocityDamper.normalSpinDamping;
  // The floor at 0 keeps a long step from turning the spin around: damping 4 over 0.3 s would
  // otherwise leave a factor of -0.2.
  body->setAngularVelocity(w * std::max(0.0f, 1.0f - damping * dt));

  btVector3 v = body->getLinearVelocity();
  float q = 0.5f * aerodynamics.airDensity * aerodynamics.frontalArea;
  btVector3 up = body->getWorldTransform().getBasis() * toBt(data.chassisUp);
  // With the defaults q is 0.65, so at 20 m/s the drag is 0.65 · 0.7 · 400 = 182 N and the lift
  // -78 N, pressing the car down. The extra gravity is an acceleration and so is multiplied by the
  // mass. The sum acts at the centre of mass and causes no turn.
  btVector3 force = -q * aerodynamics.dragCoefficient * v.length() * v + q * aerodynamics.liftCoefficient * v.length2() * up +
                    chassis_->mass() * toBt(aerodynamics.extraGravity);
  body->applyCentralImpulse(force * dt);
}

void VehicleInstance::applyAction(World&, float dt) {
  // The negated test also turns away a NaN step; solveWheels divides by dt.
  if (!initialized_ || !(dt > 0)) return;
  readDriverInput();
  updateDrivetrain(dt);
  dampAndPush(dt);
  solveWheels(dt);
  tyreMarks.update(*this);
}

// Runs in stages: contacts and spring forces, spring impulses, friction bounds, friction passes,
// then slip and spin. Impulses change only the body's velocity, not its place, so the axes and
// centre of mass read at the top hold throughout.
void VehicleInstance::solveWheels(float dt) {
  btRigidBody* body = chassis_->nativeBody();
  const btMatrix3x3& basis = body->getWorldTransform().getBasis();
  btVector3 up = basis * toBt(data.chassisUp), forward = basis * toBt(data.chassisForward);
  btVector3 right = basis * toBt(data.chassisRight);
  btVector3 com = body->getCenterOfMassPosition();
  int n = wheelCount();
  // Equal for all wheels, touching or not, so a car on two wheels gets no stiffer springs.
  float share = chassis_->mass() / static_cast<float>(n);
  wheelCollide_->collideWheels(*this, hits_.data(), found_.data());

  // Each wheel's contact and spring force.
  int grounded = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t k = at(i);
    VehicleWheelState& w = wheels_[k];
    const VehicleSuspensionWheel& s = suspension.wheels[k];
    const VehicleWheelParams& p = data.wheels[k];
    w.steeringAngle = steering.doesWheelSteer[k] ? steeringAngle_ : 0.0f;
    if (!found_[k]) {
      w.contactBody = nullptr;
      w.suspensionLength = s.length;
      w.suspensionForce = 0;
      continue;
    }
    ++grounded;
    const WheelRayHit& hit = hits_[k];
    w.contactBody = hit.object;
    w.contactPoint = hit.point;
    w.contactNormal = hit.normal;
    w.frictionMultiplier = wheelCollide_->wheelCollisionOutput(*this, i, hit);
    // The fraction is taken along a ray of suspension length plus radius, and subtracting the
    // radius leaves the distance to the wheel centre. With length 0.3, radius 0.4 and fraction 0.9
    // that is 0.63 - 0.4 = 0.23, a compression of 0.07. A fraction below about 0.57 clamps to 0, a
    // fully compressed spring.
    w.suspensionLength = std::clamp(hit.fraction * (s.length + p.radius) - p.radius, 0.0f, s.length);
    btVector3 point = toBt(hit.point), normal = toBt(hit.normal);
    // Positive while the chassis nears the ground along the normal, measured against the ground's
    // own motion, so riding on a lift does not count as compression.
    float closing = -(body->getVelocityInLocalPoint(point - com) - velocityAt(hit.object, point)).dot(normal);
    float damping = closing > 0 ? s.dampingCompression : s.dampingRelaxation;
    float compression = s.length - w.suspensionLength;
    // The floor at 0 keeps relaxation damping from pulling the car down to the ground. A share of
    // 300 kg, strength 50 and compression 0.07 at rest give 1050 N.
    w.suspensionForce = std::max(0.0f, share * (s.strength * compression + damping * closing));
  }

  // The springs push first: the loads they find bound the friction.
  for (int i = 0; i < n; ++i) {
    const VehicleWheelState& w = wheels_[static_cast<std::size_t>(i)];
    if (!w.contactBody) continue;
    btVector3 point = toBt(w.contactPoint);
    btVector3 push = toBt(w.contactNormal) * (w.suspensionForce * dt);
    body->applyImpulse(push, point - com);
    pushGround(w, at(i), push, point, dt);
  }

  // Friction: a few passes over the touching wheels, each pass cancelling
  // what slip is left, every wheel's sum held to Coulomb's bound.
  WheelImpulse impulses[kMaxWheels];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t k = at(i);
    VehicleWheelState& w = wheels_[k];
    const VehicleWheelParams& p = data.wheels[k];
    const VehicleBrakeWheel& b = brake.wheels[k];
    // The test for a pedal above 0 keeps a wheel whose threshold is 0 from locking with the pedal
    // released.
    bool blocking = brakePedal_ >= b.minPedalInputToBlock && brakePedal_ > 0;
    // Easing off the pedal starts the count again; the handbrake below locks its wheels without
    // waiting.
    w.blockTime = blocking ? w.blockTime + dt : 0.0f;
    w.blocked = (handbrake_ && b.isConnectedToHandbrake) || (blocking && w.blockTime >= brake.wheelsMinTimeToBlock);
    float brakeTorque = b.maxBreakingTorque * brakePedal_ + resistanceTorque_[k];
    if (handbrake_ && b.isConnectedToHandbrake) brakeTorque = std::max(brakeTorque, b.maxBreakingTorque);
    float radius = p.radius > 0 ? p.radius : 1.0f;
    // Only wheels that end up sliding get new values further down.
    w.skidEnergyDensity = w.forwardSlipVelocity = w.sideSlipVelocity = 0;
    if (!w.contactBody) {
      // In the air the engine and the brakes turn the wheel alone.
      float inertia = std::max(0.5f * p.mass * radius * radius, 1e-3f);
      w.spinVelocity += driveTorque_[k] / inertia * dt;
      float stop = brakeTorque / inertia * dt;
      // The brake takes spin away but stops at zero: 100 N·m on 0.8 kg·m² over 0.02 s removes up
      // to 2.5 rad/s.
      w.spinVelocity = w.blocked ? 0.0f : std::copysign(std::max(0.0f, std::fabs(w.spinVelocity) - stop), w.spinVelocity);
      continue;
    }
    btVector3 normal = toBt(w.contactNormal);
    btVector3 heading = forward * std::cos(w.steeringAngle) + right * std::sin(w.steeringAngle);
    // The heading laid into the contact plane, so that drive and brake push along the slope and
    // not into it.
    btVector3 f = heading - normal * normal.dot(heading);
    // A wheel that points into the ground only carries.
    if (f.length2() < 1e-8f) continue;
    f.normalize();
    WheelImpulse& impulse = impulses[count++];
    impulse.wheel = i;
    impulse.point = toBt(w.contactPoint);
    impulse.forward = f;
    impulse.side = normal.cross(f);
    // An idle slow car is held as if its wheels were locked, so it does not creep down a slope.
    // With the default threshold of 0 this does not happen.
    bool hold = body->getLinearVelocity().length() < data.maxVelocityForPositionalFriction && accelerator_ == 0;
    impulse.locked = w.blocked || hold;
    // Torque over radius is the force at the contact: 600 N·m at 0.4 m over 0.02 s gives 30 N·s.
    impulse.drive = impulse.locked ? 0.0f : driveTorque_[k] / radius * dt;
    impulse.brakeLimit = brakeTorque / radius * dt;
    // Friction 1.5 under a load of 1050 N over 0.02 s allows 31.5 N·s.
    impulse.limit = p.friction * w.frictionMultiplier * w.suspensionForce * dt;
    impulse.brake = 0;
    impulse.applied = btVector3(0, 0, 0);
  }

  // Both wheels of an axle move their bounds towards the axle's mean.
  if (data.frictionEqualizer > 0) {
    float sum[kMaxAxles] = {}, wheels[kMaxAxles] = {};
    for (int k = 0; k < count; ++k) {
      int axle = data.wheels[at(impulses[k].wheel)].axle;
      sum[axle] += impulses[k].limit;
      wheels[axle] += 1;
    }
    for (int k = 0; k < count; ++k) {
      int axle = data.wheels[at(impulses[k].wheel)].axle;
      // With an equalizer of 0.5, bounds of 20 and 40 become 25 and 35; the axle's sum stays the
      // same. Only touching wheels count, so a wheel alone on its axle keeps its bound.
      impulses[k].limit += data.frictionEqualizer * (sum[axle] / wheels[axle] - impulses[k].limit);
    }
  }

  // The side grip works per axle, at the middle of its touching wheels: two
  // wheels steered alike would otherwise fight over the one path the axle takes.
  struct Axle {
    btVector3 point;
    btVector3 side;
    btVector3 groundVelocity;
    // The side impulse this pass wants, and what the wheels applied.
    float wanted;
    float sideSum;
    float limitSum;
    int wheels;
  };
  Axle axles[kMaxAxles] = {};
  for (int k = 0; k < count; ++k) {
    Axle& axle = axles[data.wheels[at(impulses[k].wheel)].axle];
    axle.point += impulses[k].point;
    axle.side += impulses[k].side;
    axle.groundVelocity += velocityAt(wheels_[at(impulses[k].wheel)].contactBody, impulses[k].point);
    axle.limitSum += impulses[k].limit;
    ++axle.wheels;
  }
  for (Axle& axle : axles)
    if (axle.wheels > 0) {
      axle.point /= static_cast<float>(axle.wheels);
      axle.groundVelocity /= static_cast<float>(axle.wheels);
      // The normalised sum is the mean side direction. Sides that cancel have no direction, and
      // the zero vector leaves that axle without side grip.
      axle.side = axle.side.length2() > 1e-8f ? axle.side.normalized() : btVector3(0, 0, 0);
    }

  // A pass first finds what every wheel and axle wants from the same velocities, and only then
  // applies it wheel by wheel.
  for (int pass = 0; pass < kFrictionPasses; ++pass) {
    for (int k = 0; k < count; ++k) {
      WheelImpulse& impulse = impulses[k];
      btVector3 r = impulse.point - com;
      btVector3 rel = body->getVelocityInLocalPoint(r) - velocityAt(wheels_[at(impulse.wheel)].contactBody, impulse.point);
      // The impulse that would bring the contact point to rest on the ground, as if the wheel did
      // not turn. A rolling wheel takes only as much of it as its brake limit allows, so with no
      // brake or resistance it runs free; a locked one takes it all, up to the friction bound.
      float stop = -rel.dot(impulse.forward) * effectiveMass(*body, r, impulse.forward);
      impulse.brake = impulse.locked ? impulse.brake + stop
                                     : std::clamp(impulse.brake + stop, -impulse.brakeLimit, impulse.brakeLimit);
    }
    for (Axle& axle : axles) {
      if (axle.wheels == 0) continue;
      btVector3 r = axle.point - com;
      btVector3 rel = body->getVelocityInLocalPoint(r) - axle.groundVelocity;
      // What the wheels applied in the last pass plus what it takes to cancel the side slip still
      // left. sideSum then starts again to gather this pass.
      axle.wanted = axle.sideSum - rel.dot(axle.side) * effectiveMass(*body, r, axle.side);
      axle.sideSum = 0;
    }
    for (int k = 0; k < count; ++k) {
      WheelImpulse& impulse = impulses[k];
      Axle& axle = axles[data.wheels[at(impulse.wheel)].axle];
      // The wheel with more grip carries more of the side load: bounds of 25 and 35 take 25/60 and
      // 35/60. Without any grip on the axle the split is even, which avoids dividing by zero.
      float share = axle.limitSum > 0 ? impulse.limit / axle.limitSum : 1.0f / static_cast<float>(axle.wheels);
      btVector3 total = impulse.forward * (impulse.drive + impulse.brake) + axle.side * (axle.wanted * share);
      // Drive, brake and side grip share one bound, so a hard-driven wheel loses side grip. A
      // drive of 30 with a side of 40 has length 50; under a bound of 25 both are halved, to 15
      // and 20.
      impulse.sliding = total.length() > impulse.limit;
      if (impulse.sliding) {
        // The next pass starts from what was applied, not from what was wanted.
        total *= impulse.limit / total.length();
        impulse.brake = total.dot(impulse.forward) - impulse.drive;
      }
      axle.sideSum += total.dot(axle.side);
      // total is the whole step's impulse, so only the change since the last pass goes to the
      // body; applying it all would count earlier passes again.
      applyFriction(total - impulse.applied, impulse.point - com, up, forward, right);
      impulse.applied = total;
    }
  }

  for (int k = 0; k < count; ++k) {
    const WheelImpulse& impulse = impulses[k];
    VehicleWheelState& w = wheels_[at(impulse.wheel)];
    const VehicleWheelParams& p = data.wheels[at(impulse.wheel)];
    btVector3 rel = body->getVelocityInLocalPoint(impulse.point - com) - velocityAt(w.contactBody, impulse.point);
    float vf = rel.dot(impulse.forward);
    // A touching wheel takes its spin from the ground speed, not from the torque, and this is what
    // updateDrivetrain turns into rpm next step.
    w.spinVelocity = w.blocked ? 0.0f : vf / (p.radius > 0 ? p.radius : 1.0f);
    if (impulse.sliding) {
      float vs = rel.dot(impulse.side);
      // Only a locked wheel slips along its heading; others are taken to roll and slip sideways
      // alone.
      w.forwardSlipVelocity = impulse.locked ? vf : 0.0f;
      w.sideSlipVelocity = vs;
      // Friction force times slip speed per kilogram of the wheel's mass share: 25 N·s over 0.02 s
      // is 1250 N, and at 2 m/s over 300 kg about 8.3 W/kg.
      w.skidEnergyDensity = impulse.limit / dt * std::hypot(w.forwardSlipVelocity, vs) / share;
    }
    pushGround(w, at(impulse.wheel), -impulse.applied, impulse.point, dt);
  }

  if (grounded > 0 && data.extraTorqueFactor != 0 && steeringAngle_ != 0) {
    btVector3 axis = basis * rightTurnAxis();
    // Changes the spin directly, whatever the inertia. A factor of -0.5 at 0.4 rad over 0.02 s
    // adds 0.004 rad/s towards the steered side.
    body->setAngularVelocity(body->getAngularVelocity() - axis * (data.extraTorqueFactor * steeringAngle_ * dt));
  }
  for (VehicleWheelState& w : wheels_) {
    w.spinAngle = std::fmod(w.spinAngle + w.spinVelocity * dt, kTwoPi);
    // fmod keeps the sign, so an angle of -1 becomes about 5.28 and the result stays within one
    // turn.
    if (w.spinAngle < 0) w.spinAngle += kTwoPi;
  }
}

// Covers the wheels both cars have and takes contact point, normal and spin only; contact bodies
// and suspension stay as they are.
void VehicleInstance::copyWheelStates(const VehicleInstance& from) {
  std::size_t n = std::min(wheels_.size(), from.wheels_.size());
  for (std::size_t i = 0; i < n; ++i) {
    wheels_[i].contactPoint = from.wheels_[i].contactPoint;
    wheels_[i].contactNormal = from.wheels_[i].contactNormal;
    wheels_[i].spinVelocity = from.wheels_[i].spinVelocity;
  }
}

// Finds the counterparts of chassis and phantom by their index, so both systems must list their
// bodies and phantoms in the same order. Settings and driver status are copied, but gear, clutch
// and wheel states are not. Gives an empty pointer if the chassis has no usable counterpart or the
// copy's init() fails.
cstl::RefPtr<Action> VehicleInstance::cloneFor(const System& from, const System& to) const {
  auto index = [](const auto& list, const auto* item) {
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
  };
  int body = index(from.rigidBodies(), chassis_.get());
  if (body < 0 || body >= static_cast<int>(to.rigidBodies().size())) return {};
  cstl::RefPtr<VehicleInstance> copy = create(to.rigidBodies()[static_cast<std::size_t>(body)].get());
  if (!copy) return {};
  copy->data = data;
  copy->driverInput = driverInput;
  copy->driverStatus = driverStatus;
  copy->steering = steering;
  copy->engine = engine;
  copy->transmission = transmission;
  copy->brake = brake;
  copy->suspension = suspension;
  copy->aerodynamics = aerodynamics;
  copy->velocityDamper = velocityDamper;
  copy->tyreMarks.minTyremarkEnergy = tyreMarks.minTyremarkEnergy;
  copy->tyreMarks.maxTyremarkEnergy = tyreMarks.maxTyremarkEnergy;
  // Comes before the copy's init(), which would otherwise set up the marks with the default number
  // of points.
  copy->tyreMarks.init(wheelCount(), tyreMarks.pointsPerWheel());
  if (wheelCollide_) {
    int phantom = index(from.phantoms(), wheelCollide_->phantom());
    if (phantom >= 0 && phantom < static_cast<int>(to.phantoms().size())) {
      Phantom* target = to.phantoms()[static_cast<std::size_t>(phantom)].get();
      copy->wheelCollide_ = wheelCollide_->clone(&target, 1);
    } else {
      // A phantom outside the source system has no counterpart to attach to, so a new collide of
      // the same class is made with the same filter word.
      copy->wheelCollide_ = VehicleRaycastWheelCollide::createByName(wheelCollide_->className());
      if (copy->wheelCollide_) copy->wheelCollide_->setFilterWord(wheelCollide_->filterWord());
    }
  }
  // A car that was not initialised gives a copy that is not either, and the caller must run init()
  // on it.
  if (initialized_ && !copy->init()) return {};
  return copy;
}

}  // namespace platform::physics
