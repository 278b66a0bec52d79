#pragma once

#include <cstdint>

#include "datacompile/type/compiled_type.h"
#include "sound/curve_point.h"

namespace sound {

// A piecewise curve of the project image: count points sorted by x, each
// shaping the segment to its successor. The y values are decibels unless
// linearValues is set, then linear amplitudes.
struct Curve {
  static constexpr const char* kRttiName = "sound::Curve";
  template <typename F>
  static void fields(F& f) {
    f(&Curve::count, datacompile::counted(&Curve::points, &Curve::count), &Curve::linearValues);
  }
  // A curve without points has no value to give.
  static bool check(const Curve& c) { return c.count > 0; }
  // Evaluation searches the points by x: they must not go back.
  static bool checkLinks(const Curve& c);

  // The y at x, as stored; 0 for a curve without points.
  float evaluate(float x) const;
  // evaluate in decibels whatever the curve stores.
  float evaluateDecibels(float x) const;
  // evaluate as a linear amplitude whatever the curve stores.
  float evaluateLinear(float x) const;

  std::uint32_t count = 0;
  CurvePoint* points = nullptr;
  std::uint32_t linearValues = 0;
};

}  // namespace sound
