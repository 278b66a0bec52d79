/*
 * Registers GameParameter and holds values to its range: with 0 to 10, -2 becomes 0 and 12 becomes
 * 10.
 */
#include "sound/engine/game_parameter.h"

#include "datacompile/type/compiled_type.h"

namespace sound::engine {

DATACOMPILE_REGISTER(GameParameter);

float GameParameter::clamp(float v) const {
  if (v < min) return min;
  if (v > max) return max;
  return v;
}

}  // namespace sound::engine
