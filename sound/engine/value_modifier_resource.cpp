/*
 * Draws a random value between a modifier's min and max.
 */
#include "sound/engine/value_modifier_resource.h"

#include "math/random/random.h"

namespace sound::engine {

float ValueModifierResource::draw() const {
  // The low 10 bits give 0 to 1023, so a range of 0 to 8 yields at most 7.9921875. offset is not
  // added in.
  return min + static_cast<float>(math::rand15() & 1023) / 1024.0f * (max - min);
}

}  // namespace sound::engine
