#pragma once

#include <atomic>
#include <cstdint>

#include "sound/engine/emitter_parameters.h"
#include "sound/intrusive_dlist.h"

namespace sound::engine {

// One emitter slot of the engine: a sound source with its own parameter
// values and position. Its link puts it on the engine's list of emitters whose
// values changed in one update.
struct Emitter : IntrusiveDListItem<Emitter> {
  // Back to the state of a free slot: values gone, no position, no references.
  void reset() {
    parameters.clear();
    positionSet = false;
    refCount.store(0, std::memory_order_relaxed);
  }

  // 0: free or released; active while above 0. Any thread changes it.
  std::atomic<std::int32_t> refCount{0};
  EmitterParameters parameters;
  alignas(16) float position[4] = {};
  alignas(16) float velocity[4] = {};
  bool positionSet = false;
};

}  // namespace sound::engine
