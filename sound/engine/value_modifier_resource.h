#pragma once

#include "datacompile/type/describe.h"

namespace sound::engine {

// A value of a node's modifier: a fixed offset and a random range.
struct ValueModifierResource {
  static constexpr const char* kRttiName = "sound::engine::ValueModifierResource";
  template <typename F>
  static void fields(F& f) {
    f(&ValueModifierResource::offset, &ValueModifierResource::min, &ValueModifierResource::max);
  }

  // One draw from the random range, from the program's 15-bit generator in
  // steps of 1/1024 of the range.
  float draw() const;

  float offset = 0;
  float min = 0;
  float max = 0;
};

}  // namespace sound::engine
