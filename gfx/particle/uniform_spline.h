#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"

// A curve sampled at evenly spaced positions over 0..1: sample i lies at
// i / (count - 1). The particle records hold their curves this way.
namespace math::spline {

struct UniformSpline {
  static constexpr const char* kRttiName = "math::spline::UniformSpline";
  template <typename F>
  static void fields(F& f) {
    f(&UniformSpline::count, datacompile::counted(&UniformSpline::values, &UniformSpline::count),
      &UniformSpline::extra);
  }
  static void undo(UniformSpline* spline) {
    spline->values = nullptr;
    spline->extra = nullptr;
  }

  std::uint32_t count = 0;
  float* values = nullptr;
  // A second array, carried along; the particles read none of it.
  float* extra = nullptr;
};

}  // namespace math::spline
