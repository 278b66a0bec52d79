#pragma once

#include <cstdint>

#include "datacompile/type/compiled_type.h"
#include "sound/curve.h"

namespace sound::engine {

// The curve of a parameter control: the designed one of the image, or a copy
// set at run time that replaces it while set.
struct RTPCCurve {
  static constexpr const char* kRttiName = "sound::engine::RTPCCurve";
  template <typename F>
  static void fields(F& f) {
    f(&RTPCCurve::curve, datacompile::runtime(&RTPCCurve::override));
  }
  // Frees the run-time copy when the image goes.
  static void undo(RTPCCurve* c) { c->freeOverride(); }

  // The override's value at x, else the designed curve's, in decibels; 0
  // when there is neither.
  float evaluate(float x) const;
  // Installs a copy of c in place of any earlier override; false, keeping the
  // old one, when the sound pool cannot hold it.
  bool setCurve(const Curve& c);
  void freeOverride();

  Curve* curve = nullptr;
  Curve* override = nullptr;
};

}  // namespace sound::engine
