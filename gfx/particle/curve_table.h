#pragma once

#include <cstdint>

namespace math::spline {
struct UniformSpline;
}

// Evenly spaced curve samples over 0..1 (sample i at i / (count - 1)): their
// sampling and the areas under the piecewise-linear curve through them.
// A single sample is a constant curve.
namespace part {

struct CurveTable {
  // t is clamped to [0, 1].
  static float sample(const float* values, std::uint32_t count, float t);
  // The area over [a, b] with 0 <= a <= b <= 1.
  static float integrate(const float* values, std::uint32_t count, float a, float b);
  // The area over [a, b] where the interval may be longer than one period or
  // run past 1, the curve repeating.
  static float integrateWrapped(const float* values, std::uint32_t count, float a, float b);
  // The same over a curve that may be missing (or empty), which reads as
  // fallback everywhere.
  static float sample(const math::spline::UniformSpline* curve, float t, float fallback);
  static float integrateWrapped(const math::spline::UniformSpline* curve, float a, float b, float fallback);
  // The mean of two samples times the width, as the integration takes it.
  static float trapezoid(float a, float b, float c, float d);
  // An interval as a start fraction in [0, 1) and its length.
  static void split(float a, float b, float* start, float* length);
};

}  // namespace part
