/*
 * Maps a loader's answer to a file's next state: success turns kLoading into kLoaded and
 * kUnloading into kIdle, while settled states stay as they are.
 */
#include "game/loading/load_state.h"

#include "scene/sbf_loader_fast.h"

namespace game::load_state {

Transition afterIdleAnswer(std::uint32_t state, std::int32_t answer) {
  switch (answer) {
    case sbf2::SBF_RC_SUCCESS:
      if (state == kLoading) return {kLoaded, false};
      if (state == kUnloading) return {kIdle, false};
      return {state, false};
    case sbf2::SBF_RC_IN_PROGRESS:
    case sbf2::SBF_RC_PENDING: return {state, true};
    // A failure overrides whatever state the file had, even kLoaded.
    case sbf2::SBF_RC_FAIL: return {kError, false};
    default: return {state, false};
  }
}

}  // namespace game::load_state
