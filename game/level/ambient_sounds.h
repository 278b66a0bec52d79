#pragma once

#include <cstdint>

#include "gfx/vfx/effects_holder_manager.h"
#include "math/types/vector4.h"

namespace math {
struct Random;
}

namespace game {

class Environment;

// The level's ambient sound holders (beaches, docks, cafés, waves, tunnels,
// the helicopter and the ship), found once on the props, their distance to
// the listener points each frame, and the ship's horn at random intervals.
class AmbientSounds {
 public:
  static constexpr const char* kHornEvent = "play_ambient_ship_horn";
  static constexpr const char* kDistanceParameter = "object_distance";

  // The holders are searched again on the next update.
  void clear();
  void update(Environment* environment, const math::Vector4* listeners, std::uint32_t listenerCount, float step);

  const vfx::EffectsHolderResults& holders() const { return holders_; }
  vfx::EffectsHolder* shipHorn() const { return shipHorn_; }
  float shipHornTimer() const { return shipHornTimer_; }

 private:
  void search(Environment& environment);

  vfx::EffectsHolderResults holders_;
  vfx::EffectsHolder* shipHorn_ = nullptr;
  float shipHornTimer_ = 0;
};

// Seconds to the next horn: 10 + u × 20 with u the generator's next value
// over 2^32.
float shipHornInterval(math::Random* random);

}  // namespace game
