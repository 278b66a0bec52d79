#pragma once

#include "platform/physics/broad_phase_border.h"

namespace game {

// The level's handling of objects that leave the main world's bounds: the
// parts of a vehicle are left to it, a vehicle's chassis asks its vehicle to
// be placed back, everything else gets the default handling (fixed).
class BroadPhaseBorder : public platform::physics::BroadPhaseBorder {
 public:
  explicit BroadPhaseBorder(platform::physics::World& world)
      : platform::physics::BroadPhaseBorder(world, platform::physics::kBorderFixEntity) {}

  void maxPositionExceededCallback(platform::physics::CollisionObject& object) override;
};

}  // namespace game
