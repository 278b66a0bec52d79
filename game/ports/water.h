#pragma once

#include "math/types/vector4.h"

namespace game {

struct EnvironmentEntry;

namespace ports {

// What a splashing prop asks of the level's water, which installs it at
// start-up: a ring of the given kind where the prop went in.
class Water {
 public:
  virtual void addRing(const EnvironmentEntry& kind, const math::Vector4& position) = 0;

 protected:
  ~Water() = default;
};

void installWater(Water* water);
Water* water();

}  // namespace ports
}  // namespace game
