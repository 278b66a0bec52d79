// The arcade handling the kit does not give: jumps, steering in the air, the
// turn upright before landing, the count of air turns, landings, flips,
// drifts and the stuck test.
#include <algorithm>
#include <cmath>

#include "app/orn/game_event_manager.h"
#include "game/gs/game_stat_importer.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "platform/physics/quaternion.h"
#include "vehicle/controller/vehicle_contact_listener.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/upright_orientation.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_vectors.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kMsToKmh = 3.6f;
// A car this fast or slower jumps along its own up axis (m/s).
constexpr float kUprightJumpMaxSpeed = 10.0f;
// Air control lets go only this low when asked to keep high (m).
constexpr float kKeepHighHeight = 7.0f;
// Metres. flipTest() allows this much gap under both the chassis and the lowest wheel.
constexpr float kFlipSlack = 0.1f;
constexpr float kStuckTime = 3.0f;
constexpr float kPedalHeld = 0.5f;
constexpr int kVibrationLanding = 3;
constexpr int kVibrationJump = 5;
constexpr float kHardLandingTime = 0.5f;
constexpr int kShakeLanding = 0;
// One over 1.5 s: the shake grows from nothing at 0.5 s of flight to full at 2 s, so 1.25 s gives
// half.
constexpr float kShakeLandingScale = 0.6666667f;
constexpr int kShakeSideHit = 1;
constexpr float kShakeSideHitSpeed = 3.0f;
// One over 28.5: the shake is full at 31.5 m/s into the wall, and 17.25 m/s gives half.
constexpr float kShakeSideHitScale = 0.03508772f;
// This and the next constant index reorientStrength and reorientDamping in the car's data.
constexpr int kFlipRecovery = 0;
constexpr int kAirReorient = 1;

const math::Vector4 kWorldUp = {0, 1, 0, 0};

orn::GameEventManager* events() { return orn::GameEventManager::get(); }

float signOf(float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; }

// Radians from 0 to pi, without direction. Rounding can push the dot product of unit axes just
// past 1, where acos would give NaN, hence the clamp.
float turnBetween(const math::Vector4& a, const math::Vector4& b) { return std::acos(std::clamp(dot3(a, b), -1.0f, 1.0f)); }

}  // namespace

bool Vehicle::anyWheelOnGround() const { return kit().wheelsOnGround() > 0; }

// A car with no wheels gives false, though 0 == 0 would hold.
bool Vehicle::allWheelsOnGround() const {
  const pp::VehicleInstance& car = kit();
  return car.wheelCount() > 0 && car.wheelsOnGround() == car.wheelCount();
}

math::Vector4 Vehicle::upAxis() const { return physics::toVector4(chassis()->transform().axis[1]); }

bool Vehicle::isUpsideDown() const { return upAxis().y < 0; }

float Vehicle::getMaxRotationAngleDeg() const { return std::max(air_.air.pitch, air_.air.roll) * kDegreesPerRadian; }

// Three seconds of contact are always needed; on top of that either the pedal was held as long or
// the chassis is down near the ground.
bool Vehicle::isStuck() const {
  return contacts_.total() >= 1 && contacts_.touchTime() >= kStuckTime &&
         (air_.pedalHoldTime >= kStuckTime || air_.probe.nearGround());
}

// The result tells whether the car is close enough to the ground to be judged. On false, *flipped
// is left true, so test the result first. An AI car gets true for both.
bool Vehicle::flipTest(bool* flipped) const {
  *flipped = true;
  if (aiControlled()) return true;
  const GroundProbe& probe = air_.probe;
  if (!anyWheelOnGround() && !probe.nearGround()) {
    if (!probe.hit) return false;
    const pp::VehicleInstance& car = kit();
    float lowest = FLT_MAX;
    for (int i = 0; i < car.wheelCount(); ++i)
      lowest = std::min(lowest, car.wheelTransform(i).translation.y -
                                    car.data.wheels[static_cast<std::size_t>(i)].radius - probe.point.y);
    // Both gaps must exceed the slack to count as flying. With a clearance of 0.4 m and a distance
    // of 0.6 m, a wheel bottom 0.05 m above the hit point still keeps the car on the ground.
    if (probe.distance > probe.clearance + kFlipSlack && lowest > kFlipSlack) return false;
  }
  *flipped = isUpsideDown();
  return true;
}

// A plain jump gives control at once, while a flip jump refuses it because the car is being turned
// over by airOrient_. Otherwise height decides, and a probe that hit nothing holds FLT_MAX and so
// passes as high.
bool Vehicle::canStartAirControl() const {
  if (air_.jumpState == VehicleAirborne::kJumped) return true;
  if (air_.jumpState == VehicleAirborne::kFlipJump) return false;
  if (anyWheelOnGround() || air_.probe.nearGround()) return false;
  return air_.probe.distance > data_->airControlActivationHeight;
}

void Vehicle::startAirControl() {
  if (air_.airControl || !canStartAirControl()) return;
  // A reorientation still running would pull against the player's steering.
  if (PhysicsWorld* physics = PhysicsWorld::get(); physics && airOrient_->world()) physics->removeAction(airOrient_.get());
  air_.airControl = true;
  // The turns count from here.
  air_.air.previousRotation = physics::toMatrix44(chassis()->transform());
  kit().velocityDamper.collisionThreshold = VehicleAirborne::kNoDampingThreshold;
}

// With keepHigh, control stays on above 7 m; at 5 m the car is first sent upright and then let go.
// Without it, control ends at any height and no righting starts.
void Vehicle::stopAirControl(bool keepHigh) {
  if (!air_.airControl) return;
  if (keepHigh && air_.probe.distance > kKeepHighHeight) return;
  if (keepHigh) airReorientation();
  air_.airControl = false;
}

void Vehicle::airPitch(float x) {
  if (!air_.airControl) return;
  pp::RigidBody* body = chassis();
  // The mass factor offsets the body's inertia, which grows with mass, so heavy and light cars of
  // like shape turn alike.
  body->applyAngularImpulse(scaled(body->transform().axis[0], data_->airPitchAngularSpeed * x * body->mass()));
  // Zero input stores 0, which makes trackRotation() stop adding pitch.
  air_.air.pitchSign = signOf(x);
}

void Vehicle::airYaw(float x) {
  if (!air_.airControl) return;
  pp::RigidBody* body = chassis();
  body->applyAngularImpulse(scaled(body->transform().axis[1], data_->airYawAngularSpeed * x * body->mass()));
}

void Vehicle::airRoll(float x) {
  if (!air_.airControl) return;
  pp::RigidBody* body = chassis();
  body->applyAngularImpulse(scaled(body->transform().axis[2], data_->airRollAngularSpeed * x * body->mass()));
  air_.air.rollSign = signOf(x);
}

void Vehicle::orientInAir(const math::Matrix44& target, float strength, float damping) {
  PhysicsWorld* physics = PhysicsWorld::get();
  if (!physics || !airOrient_) return;
  // The one action is reused for each target, so it is taken out first and never added twice.
  if (airOrient_->world()) physics->removeAction(airOrient_.get());
  airOrient_->target = pp::relativeRotation(pp::Transform::identity(), physics::toHkTransform(target));
  airOrient_->strength = strength;
  airOrient_->damping = damping;
  physics->addAction(airOrient_.get());
}

void Vehicle::airReorientation() {
  // The y of the up axis is the cosine of the tilt: a tolerance of 0.5 would leave a car tilted
  // more than 60 degrees alone.
  if (upAxis().y < data_->airReorientVerticalTolerance) return;
  math::Matrix44 now = physics::toMatrix44(chassis()->transform());
  orientInAir(uprightOrientation(now, kWorldUp), data_->reorientStrength[kAirReorient],
              data_->reorientDamping[kAirReorient]);
}

void Vehicle::jump() {
  bool flipped = false;
  if (air_.isJumping() || !flipTest(&flipped)) return;
  pp::RigidBody* body = chassis();
  // Speed times mass, so the car gains jumpSpeed whatever it weighs: 5 m/s at 1000 kg is an
  // impulse of 5000.
  pp::Vector4 impulse = {0, data_->jumpSpeed * body->mass(), 0, 0};
  // A flipped car keeps the world-up impulse, as its own up axis points at the ground. The upright
  // pose is the fallback when no respawn point is found.
  if (flipped) {
    math::Matrix44 target = uprightOrientation(physics::toMatrix44(body->transform()), kWorldUp);
    gs::GameStatImporter* stats = gs::GameStatImporter::get();
    math::Matrix44 respawn;
    if (stats && stats->findRespawnPoint(this, &respawn, true, false)) target = respawn;
    orientInAir(target, data_->reorientStrength[kFlipRecovery], data_->reorientDamping[kFlipRecovery]);
    kit().velocityDamper.collisionThreshold = VehicleAirborne::kNoDampingThreshold;
  } else if (length3(body->linearVelocity()) <= kUprightJumpMaxSpeed) {
    // impulse.y still holds the full strength here and serves as the length along the car's axis.
    impulse = scaled(body->transform().axis[1], impulse.y);
  }
  // The body may be asleep after resting, so it is woken before the push.
  body->activate();
  body->applyLinearImpulse(impulse);
  air_.jumpTime = 0;
  air_.jumpState = flipped ? VehicleAirborne::kFlipJump : VehicleAirborne::kJumped;
  if (isLocalPlayer()) playVibration(kVibrationJump);
  jumpEffects();
}

void Vehicle::probeGround() {
  GroundProbe& probe = air_.probe;
  PhysicsWorld* physics = PhysicsWorld::get();
  pp::RigidBody* body = chassis();
  math::Matrix44 placed = physics::toMatrix44(body->transform());
  math::Vector4 from = row(placed, 3), to = from;
  to.y -= GroundProbe::kLength;
  PhysicsRayHit hit;
  if (!physics || !probeShape_ || !physics->linearCast(from, to, placed, *probeShape_, body->filterWord(), hit)) {
    // On a miss, point and clearance keep their old values, so read them only while hit is true.
    probe.hit = false;
    probe.distance = FLT_MAX;
    probe.body = nullptr;
    return;
  }
  // Where the copy's bottom stands when the car rests on its springs.
  pp::Vector4 lo, hi;
  body->shape()->getAabb(pp::Transform::identity(), lo, hi);
  probe.hit = true;
  probe.point = hit.point;
  probe.distance = hit.distance;
  probe.body = hit.collidable;
  // lo.y is the chassis bottom relative to its origin, normally negative. A standing height of 0.8
  // m, a scale of 0.5 and lo.y of -0.4 give 0.6 m.
  probe.clearance = standingHeight() + kProbeShapeScale * lo.y;
}

void Vehicle::updatePedalHold(float dt) {
  const pp::VehicleDriverInputStatus& input = kit().driverStatus;
  air_.handbrake = input.handbrakeButtonPressed;
  air_.pedalBeyondHalf = std::fabs(input.positionY) > kPedalHeld;
  // Either pedal direction counts, and one step at half or below starts the time again from zero.
  air_.pedalHoldTime = air_.pedalBeyondHalf ? air_.pedalHoldTime + dt : 0.0f;
}

void Vehicle::endJump() {
  air_.airControl = false;
  air_.jumpState = VehicleAirborne::kNoJump;
  kit().velocityDamper.collisionThreshold = savedDamperThreshold_;
}

// The probe runs first because the later steps read its distance. Landing effects come before
// updateAirTracker(), whose touchDown() wipes the flight time they use.
void Vehicle::airStep(float dt) {
  bool local = isLocalPlayer();
  if (local) {
    probeGround();
    updatePedalHold(dt);
  }
  // The wheels may still touch just after take-off. Without this wait, a jump would end on its
  // first step.
  bool due = true;
  if (air_.isJumping()) {
    air_.jumpTime += dt;
    due = air_.jumpTime >= VehicleAirborne::kJumpEndTime;
  }
  PhysicsWorld* physics = PhysicsWorld::get();
  if (due && anyWheelOnGround()) {
    endJump();
    if (air_.air.active) land(air_.air.airTime);
    if (physics && airOrient_->world()) physics->removeAction(airOrient_.get());
  }
  if (air_.airControl) trackRotation();
  updateAirTracker(dt);
}

void Vehicle::updateAirTracker(float dt) {
  AirTracker& air = air_.air;
  float y = chassis()->position().y;
  // The smaller of the climb and the gap below: 3 m above the start but 1 m over a rise gives 1.
  if (air.active) air.heightAboveStart = std::min(y - air.startHeight, air_.probe.distance);
  bool airborne = !anyWheelOnGround() && !air_.probe.nearGround();
  if (airborne && !air.active) {
    air.active = true;
    air.airTime = dt;
    air.startHeight = y;
    air.heightAboveStart = 0;
    air.previousRotation = physics::toMatrix44(chassis()->transform());
  } else if (airborne) {
    air.airTime += dt;
  } else if (air.active) {
    touchDown();
  }
}

// The hub is told before the reset, while airTime is still there. The last value it gets is 1 for
// a level car and 0 for one on its side or roof.
void Vehicle::touchDown() {
  AirTracker& air = air_.air;
  if (isLocalPlayer())
    if (orn::GameEventManager* hub = events())
      hub->onPlayerLanded(this, air.airTime, std::max(0.0f, dot3(upAxis(), kWorldUp)));
  air = AirTracker{};
  air.previousRotation = physics::toMatrix44(chassis()->transform());
}

// Pitch is read from the swing of the forward axis, roll from that of the side axis, each only
// while its input is held. Angles add up without sign, so 0.1 rad forth and 0.1 back count as 0.2.
void Vehicle::trackRotation() {
  AirTracker& air = air_.air;
  math::Matrix44 now = physics::toMatrix44(chassis()->transform());
  if (air.pitchSign != 0) air.pitch += turnBetween(row(air.previousRotation, 2), row(now, 2));
  if (air.rollSign != 0) air.roll += turnBetween(row(air.previousRotation, 0), row(now, 0));
  // Turns radians into full turns over the threshold scale: one whole turn gives 1 at a scale of
  // 1, and 2 at 0.5.
  float k = 1.0f / (data_->airControlThresholdScale * kTwoPi);
  float pitch = air.pitch * k, roll = air.roll * k;
  if ((pitch != 0 || roll != 0) && isLocalPlayer())
    if (orn::GameEventManager* hub = events()) hub->onPlayerRotationFinished(this, pitch, 0, roll);
  air.previousRotation = now;
}

void Vehicle::land(float airTime) {
  if (ghost_) return;
  bool local = isLocalPlayer();
  if (local && airTime >= kHardLandingTime) playVibration(kVibrationLanding);
  landingEffects(airTime);
  if (local && airTime > kHardLandingTime)
    shakeCamera(kShakeLanding, std::clamp((airTime - kHardLandingTime) * kShakeLandingScale, 0.0f, 1.0f));
  if (aiControlled())
    if (auto* listener = dynamic_cast<VehicleContactListener*>(controller_)) listener->onLanded(airTime);
}

// Lands the car on a body contact, such as on its roof, where no wheel need touch. touchDown()
// clears active, so further contacts of the same landing stop at the first test.
void Vehicle::landingContact(const pp::Vector4& normal) {
  if (!air_.air.active || std::fabs(normal.y) < data_->verticalContactThreshold) return;
  land(air_.air.airTime);
  touchDown();
  if (air_.isJumping())
    endJump();
  else
    stopAirControl(false);
  if (PhysicsWorld* physics = PhysicsWorld::get(); physics && airOrient_->world()) physics->removeAction(airOrient_.get());
}

void Vehicle::sideHitShake(const pp::Vector4& normal) {
  if (std::fabs(normal.y) >= data_->verticalContactThreshold) return;
  // Speed into the surface; it is negative when the car moves away, which then gives no shake.
  float c = -dot3(chassis()->linearVelocity(), normal);
  if (c > kShakeSideHitSpeed)
    shakeCamera(kShakeSideHit, std::clamp((c - kShakeSideHitSpeed) * kShakeSideHitScale, 0.0f, 1.0f));
}

void Vehicle::updateDrift(float dt) {
  pp::Vector4 v = chassis()->linearVelocity();
  v.y = 0;
  pp::Vector4 forward = chassis()->transform().axis[2];
  forward.y = 0;
  // Cosine of the slip angle on the flat. Above 0 rules out sliding backwards, and a tolerance of
  // 0.5 would ask for more than 60 degrees of slip.
  float c = dot3(unit3(v), unit3(forward));
  bool drifting = anyWheelOnGround() && length3(v) * kMsToKmh >= data_->detectDriftMinSpeed && c > 0 &&
                  c < data_->detectDriftTolerance;
  if (!drifting) {
    air_.driftTime = 0;
    return;
  }
  air_.driftTime += dt;
  if (air_.driftTime < data_->detectDriftInterval) return;
  // A long drift reports once per interval; any step without drift loses the time gathered so far.
  air_.driftTime = 0;
  if (orn::GameEventManager* hub = events()) hub->onPlayerDrifting(this);
}

void Vehicle::updateRecovery(float dt) {
  orn::GameEventManager* hub = events();
  bool local = isLocalPlayer();
  bool flipped = false;
  // Sent on each step the local car lies flipped, not just once.
  if (local && flipTest(&flipped) && flipped && hub) hub->onVehicleFlipped(this);
  contacts_.tick(dt);
  if (!autoRespawn_ || !local || !isStuck()) return;
  // Both times start over, or the request would be sent again on the next step.
  contacts_.clearTouchTime();
  air_.pedalHoldTime = 0;
  if (hub) hub->onRespawnButtonPressed(this, true);
}

void Vehicle::clearAirborne() {
  // The flip angle must outlive the reset, so it is carried across it.
  float flipAngle = air_.previousLargestAirAngle;
  air_ = VehicleAirborne{};
  air_.previousLargestAirAngle = flipAngle;
  contacts_.clear();
  overhead_.reset();
}

}  // namespace game
