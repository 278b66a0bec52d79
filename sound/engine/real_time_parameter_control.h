#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "sound/engine/game_parameter.h"
#include "sound/engine/rtpc_curve.h"

namespace sound::engine {

class EmitterParameters;

// Binds a curve to the game parameter that drives it.
struct RealTimeParameterControl {
  static constexpr const char* kRttiName = "sound::engine::RealTimeParameterControl";
  template <typename F>
  static void fields(F& f) {
    f(&RealTimeParameterControl::rtpcCurve, &RealTimeParameterControl::parameter, &RealTimeParameterControl::id);
  }

  // The curve at the parameter's value as the emitter sees it: its own value
  // when it has one, else the game's.
  float evaluate(const EmitterParameters& emitter) const;

  RTPCCurve rtpcCurve;
  GameParameter* parameter = nullptr;
  std::uint32_t id = 0;
};

}  // namespace sound::engine
