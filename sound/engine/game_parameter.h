#pragma once

#include <cstdint>

#include "datacompile/cstl/pointer.h"
#include "sound/engine/array.h"
#include "sound/intrusive_dlist.h"

namespace sound::engine {

// A value the game sets (a volume, a speed) that parameter controls read. Its
// link puts it on the engine's list of parameters changed in one update.
struct GameParameter : IntrusiveDListItem<GameParameter> {
  static constexpr const char* kRttiName = "sound::engine::GameParameter";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<IntrusiveDListItem<GameParameter>>, &GameParameter::value, &GameParameter::min,
      &GameParameter::max, &GameParameter::nameHash, &GameParameter::listeners);
  }

  // v held to [min, max].
  float clamp(float v) const;

  float value = 0;  // as stored: the initial value; then the current one
  float min = 0;
  float max = 0;
  std::uint32_t nameHash = 0;
  // The nodes (ParamsModifierResource) to refresh when the value changes.
  Array<cstl::Pointer<char>> listeners;
};

}  // namespace sound::engine
