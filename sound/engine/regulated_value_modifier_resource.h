#pragma once

#include "datacompile/type/describe.h"
#include "sound/engine/array.h"
#include "sound/engine/real_time_parameter_control.h"
#include "sound/engine/value_modifier_resource.h"

namespace sound::engine {

// A modifier whose value the parameter controls add to (volume in decibels,
// pitch in cents).
struct RegulatedValueModifierResource : ValueModifierResource {
  static constexpr const char* kRttiName = "sound::engine::RegulatedValueModifierResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<ValueModifierResource>, &RegulatedValueModifierResource::controls);
  }

  Array<RealTimeParameterControl> controls;
};

}  // namespace sound::engine
