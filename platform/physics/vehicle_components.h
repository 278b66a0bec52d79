#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/object.h"

// The parameters of the vehicle kit, one record a component. Callers fill
// them and then run VehicleInstance::init, which derives what the step
// caches; a change made later is seen after the next init. Angles are in
// radians, speeds in m/s, torques in N·m.
namespace platform::physics {

template <typename T>
using KitList = std::vector<T, Allocator<T>>;

// One wheel's own parameters, in the order the compiled wheel record holds them.
struct VehicleWheelParams {
  float radius = 0.4f;
  float mass = 10.0f;
  float width = 0.2f;
  float friction = 1.5f;
  // Held for the tuning and the stored records; the friction is Coulomb.
  float viscosityFriction = 0.25f;
  float maxFriction = 20.0f;
  float slipAngle = 0.0f;
  float forceFeedbackMultiplier = 0.1f;
  // The most the wheel's push may accelerate a moving body it stands on.
  float maxContactBodyAcceleration = 19.6f;
  std::int8_t axle = 0;
};

struct VehicleData {
  Vector4 gravity = {0, -9.8f, 0, 0};
  // Chassis axes in the chassis's own frame.
  Vector4 chassisUp = {0, 1, 0, 0};
  Vector4 chassisForward = {0, 0, 1, 0};
  Vector4 chassisRight = {-1, 0, 0, 0};
  // 0 leaves each wheel its own friction limit, 1 gives both wheels of an
  // axle their mean.
  float frictionEqualizer = 0.5f;
  // Scale the turn that wheel forces give the chassis about its forward
  // (roll), right (pitch) and up (yaw) axes.
  float torqueRollFactor = 0.625f;
  float torquePitchFactor = 0.5f;
  float torqueYawFactor = 1.5f;
  // Yaw acceleration per radian of steering (rad/s²) while a wheel
  // touches, against the steering: a negative value helps into the turn.
  float extraTorqueFactor = -0.5f;
  // Below this speed an idle car is held where it stands.
  float maxVelocityForPositionalFriction = 0.0f;
  // The chassis inertia is its mass times these about its up, forward and right axes.
  float chassisUnitInertiaYaw = 1.0f;
  float chassisUnitInertiaRoll = 1.0f;
  float chassisUnitInertiaPitch = 1.0f;
  KitList<VehicleWheelParams> wheels;
};

// What the driver does: steering in [-1, 1] (positive right), the pedal in
// [-1, 1] (positive accelerates, negative brakes), and two buttons.
struct VehicleDriverInputStatus {
  float positionX = 0.0f;
  float positionY = 0.0f;
  bool handbrakeButtonPressed = false;
  bool reverseButtonPressed = false;
};

// The analog input's response curve: piecewise linear through (0, 0),
// (p, p·initialSlope) and (1, 1), p = slopeChangePointX, odd in the input;
// inputs within the dead zone give 0. With auto-reverse, holding the brake
// on a stopped car drives it backwards.
struct VehicleDriverInput {
  float slopeChangePointX = 0.0f;
  float initialSlope = 0.0f;
  float deadZone = 0.0f;
  bool autoReverse = true;

  float response(float input) const;
};

struct VehicleSteering {
  float maxSteeringAngle = 0.785398f;
  // Above this speed the limit shrinks as maxSpeedFullSteeringAngle / speed.
  float maxSpeedFullSteeringAngle = 33.33333f;
  KitList<std::uint8_t> doesWheelSteer;

  float angleLimit(float speed) const;
};

struct VehicleEngine {
  float maxTorque = 500.0f;
  float minRPM = 1000.0f;
  float optRPM = 5500.0f;
  float maxRPM = 7500.0f;
  float torqueFactorAtMinRPM = 0.8f;
  float torqueFactorAtMaxRPM = 0.8f;
  float resistanceFactorAtMinRPM = 0.05f;
  float resistanceFactorAtOptRPM = 0.1f;
  float resistanceFactorAtMaxRPM = 0.3f;

  // maxTorque times the curves through (min, factor), (opt, 1), (max,
  // factor); the torque is 0 at or above maxRPM, the resistance holds its
  // end values outside the range.
  float torque(float rpm) const;
  float resistance(float rpm) const;
};

struct VehicleTransmission {
  float downshiftRPM = 3500.0f;
  float upshiftRPM = 6500.0f;
  float primaryTransmissionRatio = 1.0f;
  float clutchDelayTime = 0.0f;
  float reverseGearRatio = 1.0f;
  KitList<float> gearsRatio;
  // The share of the engine's torque each wheel gets.
  KitList<float> wheelsTorqueRatio;
};

struct VehicleBrakeWheel {
  float maxBreakingTorque = 1500.0f;
  // A pedal at least this hard for wheelsMinTimeToBlock seconds locks the wheel.
  float minPedalInputToBlock = 0.9f;
  bool isConnectedToHandbrake = true;
};

struct VehicleBrake {
  KitList<VehicleBrakeWheel> wheels;
  float wheelsMinTimeToBlock = 1000.0f;
};

// Spring strength and damping act per unit of the wheel's share of the
// chassis mass: a resting wheel compresses by |gravity| / strength.
struct VehicleSuspensionWheel {
  float length = 0.3f;
  float strength = 50.0f;
  float dampingCompression = 3.0f;
  float dampingRelaxation = 3.0f;
  // In the chassis's own frame.
  Vector4 hardpointChassisSpace = {0, 0, 0, 0};
  Vector4 directionChassisSpace = {0, -1, 0, 0};
};

struct VehicleSuspension {
  KitList<VehicleSuspensionWheel> wheels;
};

// Drag ½ρAC_d v² against the velocity, lift ½ρAC_l v² along the chassis's
// up, and the extra gravity, an acceleration.
struct VehicleAerodynamics {
  float airDensity = 1.3f;
  float frontalArea = 1.0f;
  float dragCoefficient = 0.7f;
  float liftCoefficient = -0.3f;
  Vector4 extraGravity = {0, -8.0f, 0, 0};
};

// The chassis's spin loses this fraction a second; above the threshold
// (rad/s) the collision damping applies.
struct VehicleVelocityDamper {
  float normalSpinDamping = 1.0f;
  float collisionSpinDamping = 4.0f;
  float collisionThreshold = 1.0f;
};

}  // namespace platform::physics
