#pragma once

#include <cstdint>

#include "math/types/vector4.h"

namespace game {
class Vehicle;
}

namespace game::npc {

// The car a person or an animal reacts to: the nearest one that is not a
// ghost, within reach of a range test, and the kick that pushes it away.
class TargetingNpcBase {
 public:
  // The event kind of a car kicked by a person.
  static constexpr int kKickObjectKind = 38;
  static constexpr const char* kKickSound = "play_collision_car_kick";
  static constexpr int kKickVibration = 7;
  // Ids run from 1 below this, where every one is exact in a float.
  static constexpr std::uint32_t kIdLimit = 1u << 24;

  TargetingNpcBase();

  // The horizontal distance to the nearest car that is not a ghost and,
  // unless maxYDistance is negative, less than maxYDistance above or below;
  // -1 without one. That car (the first of equal ones) becomes the target.
  float findNearestVehicle(const math::Vector4& from, float maxYDistance);
  // A held target is in range anywhere, a ghost never.
  bool isTargetInRange(const math::Vector4& from, float radius) const;
  // Along the heading turned by angleOffset degrees and raised by
  // kickAngleY degrees, with the impulse; the car's driver hears of it.
  void kickTarget(const math::Vector4& heading, float angleOffset, float kickAngleY, float kickImpulse);

  Vehicle* target() const { return target_; }
  void setTarget(Vehicle* vehicle) { target_ = vehicle; }
  // This NPC's number in the cars' collision events.
  std::uint32_t id() const { return id_; }

  // The direction of a throw or a kick: the x axis turned up by b and about
  // the vertical by -a (radians).
  static math::Vector4 launchDirection(float a, float b);

 protected:
  Vehicle* target_ = nullptr;

 private:
  std::uint32_t id_;
};

}  // namespace game::npc
