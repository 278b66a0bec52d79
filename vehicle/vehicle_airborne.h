#pragma once

#include <cfloat>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"

namespace platform::physics {
class CollisionObject;
}

namespace game {

// What the chassis copy swept straight down found: the distance it went,
// and the clearance a car standing on its wheels has to the ground.
struct GroundProbe {
  // How far the probe goes (m).
  static constexpr float kLength = 50.0f;
  // Near ground leaves this much slack (m).
  static constexpr float kSlack = 0.01f;

  bool hit = false;
  math::Vector4 point = {0, 0, 0, 0};
  float distance = FLT_MAX;
  const platform::physics::CollisionObject* body = nullptr;
  float clearance = 0;

  bool nearGround() const { return hit && distance <= clearance + kSlack; }
};

// One flight from take-off to touch-down, and the turns the car made in it.
struct AirTracker {
  bool active = false;
  float airTime = 0;
  float startHeight = 0;
  float heightAboveStart = 0;
  // Radians; yaw is never counted.
  float pitch = 0;
  float yaw = 0;
  float roll = 0;
  // -1, 0 or 1: the air input's direction, 0 while none was given.
  float pitchSign = 0;
  float rollSign = 0;
  math::Matrix44 previousRotation{};
};

// The arcade state of a car off and near the ground: jumps, air control,
// the probe, the flight, how long the pedal is held and how long it drifts.
struct VehicleAirborne {
  enum JumpState : int { kNoJump = 0, kJumped = 1, kFlipJump = 2 };
  // A jump ends no sooner than this (s) after it started.
  static constexpr float kJumpEndTime = 0.2f;
  // While jumping or under air control the kit damps no collision spin.
  static constexpr float kNoDampingThreshold = 10000.0f;

  int jumpState = kNoJump;
  float jumpTime = 0;
  bool airControl = false;
  GroundProbe probe;
  AirTracker air;
  bool handbrake = false;
  bool pedalBeyondHalf = false;
  float pedalHoldTime = 0;
  float driftTime = 0;
  // Degrees, for the flip sound.
  float previousLargestAirAngle = 0;

  bool isJumping() const { return jumpState == kJumped || jumpState == kFlipJump; }
};

}  // namespace game
