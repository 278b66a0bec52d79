/*
 * Looks the parameter up through the emitter and feeds its value to the curve; without a parameter
 * the curve is read at 0.
 */
#include "sound/engine/real_time_parameter_control.h"

#include "datacompile/type/compiled_type.h"
#include "sound/engine/emitter_parameters.h"
#include "sound/engine/game_parameter.h"

namespace sound::engine {

DATACOMPILE_REGISTER(RealTimeParameterControl);

float RealTimeParameterControl::evaluate(const EmitterParameters& emitter) const {
  return rtpcCurve.evaluate(parameter ? emitter.lookup(parameter) : 0);
}

}  // namespace sound::engine
