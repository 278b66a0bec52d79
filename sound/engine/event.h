#pragma once

#include <cstdint>

#include "datacompile/cstl/pointer.h"
#include "sound/engine/array.h"

namespace sound::engine {

// A named list of actions, run in order when the event is posted on an emitter.
struct Event {
  static constexpr const char* kRttiName = "sound::engine::Event";
  template <typename F>
  static void fields(F& f) {
    f(&Event::actions, &Event::nameHash);
  }

  Array<cstl::Pointer<char>> actions;  // each an event action of the image
  std::uint32_t nameHash = 0;
};

}  // namespace sound::engine
