#pragma once

#include "math/types/vector4.h"

namespace game {

struct EnvironmentEntry;

namespace ports {

// The level's water rings, which the water installs at start-up: a
// splashing prop asks for a ring of the given kind where it went in, the
// level's tick and reset end them.
class Water {
 public:
  virtual void addRing(const EnvironmentEntry& kind, const math::Vector4& position) = 0;
  // The finished rings are destroyed; every frame.
  virtual void updateRings() {}
  // Every ring is destroyed; at the level's reset.
  virtual void clearRings() {}

 protected:
  ~Water() = default;
};

void installWater(Water* water);
Water* water();

}  // namespace ports
}  // namespace game
