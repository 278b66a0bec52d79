#pragma once

#include "datacompile/type/describe.h"
#include "sound/engine/params_modifier_resource.h"

namespace sound::engine {

// A reference to a node of the sound tree, of any of its kinds.
struct ParamsModifierResourcePtr {
  static constexpr const char* kRttiName = "sound::engine::ParamsModifierResourcePtr";
  template <typename F>
  static void fields(F& f) {
    f(&ParamsModifierResourcePtr::resource);
  }

  ParamsModifierResource* operator->() const { return resource; }

  ParamsModifierResource* resource = nullptr;
};

}  // namespace sound::engine
