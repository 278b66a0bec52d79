/*
 * Solves cubics and 2x2 linear systems, and wraps or steps values on a cycle. The routines work on
 * their arguments alone and keep no state.
 */
#include "math/scalar/scalar.h"

#include <cmath>

namespace math {

namespace {

// Signed cube root with the exponent the curve code has always used.
float signedCbrt(float x) {
  // std::pow gives NaN for a negative base with a fractional exponent, so the root is taken of the
  // magnitude.
  float r = std::pow(std::fabs(x), 0.33333334f);
  return x < 0.0f ? -r : r;
}

bool inUnitSlack(float r) { return r > -0.001f && r < 1.001f; }

// x - 360 trunc(x / 360), then into [0, 360).
float wrapDegrees(float x) {
  float r = x - 360.0f * std::trunc(x * 0.0027777778f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative r plus 360 rounds to 360 itself, which this brings back to 0.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

}  // namespace

float solveCubicReal(float a, float b, float c, float d) {
  if (std::fabs(a) < 0.001f) return 0.0f;
  // With t = y - shift the cubic becomes y^3 + 3 k y + 2 h = 0, and the sign of D picks the
  // formula.
  float h = (2.0f * b * b * b / (27.0f * a * a * a) - b * c / (3.0f * a * a) + d / a) * 0.5f;
  float k = ((3.0f * a * c - b * b) / (3.0f * a * a)) * 0.33333f;
  float shift = b / (3.0f * a);
  float D = h * h + k * k * k;
  if (D >= 0.0f) {
    float s = std::sqrt(D);
    return signedCbrt(s - h) + signedCbrt(-h - s) - shift;
  }
  // D < 0 implies k < 0 and h * h < |k^3|, so the square root and the arc cosine are defined.
  float m = std::sqrt(-k) * (h >= 0.0f ? 1.0f : -1.0f);
  float angle = std::acos(std::sqrt(std::fabs(h * h / (k * k * k)))) * 0.33333334f;
  float r1 = -2.0f * m * std::cos(angle) - shift;
  float r2 = 2.0f * m * std::cos(angle + 1.0471976f) - shift;
  float r3 = 2.0f * m * std::cos(1.0471976f - angle) - shift;
  float r = 0.0f;
  // Later tests win, r2 over r3 over r1; with none in range the result is 0.
  if (inUnitSlack(r1)) r = r1;
  if (inUnitSlack(r3)) r = r3;
  if (inUnitSlack(r2)) r = r2;
  return std::fmin(std::fmax(r, 0.0f), 1.0f);
}

float wrapToRange(float value, float low, float high) {
  float period = high - low;
  float r = std::fabs(period) < 1e-6f ? low : value - std::floor((value - low) / period) * period;
  if (r < low) return low;
  if (r > high - 1e-6f) return high - 1e-6f;
  return r;
}

bool solve2x2(float a, float b, float c, float d, float e, float f, float* x, float* y) {
  float det = a * d - b * c;
  if (det == 0.0f) return false;
  float inv = 1.0f / det;
  *x = (d * e - b * f) * inv;
  *y = (a * f - c * e) * inv;
  return true;
}

bool solve2x2Tolerant(float a, float b, float c, float d, float e, float f, float* x, float* y) {
  double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
  if (std::fabs(det) < 1e-6) return false;
  float inv = static_cast<float>(1.0 / det);
  *x = (d * e - b * f) * inv;
  *y = (a * f - c * e) * inv;
  return true;
}

float approachAngleDeg(float current, float target, float step) {
  // The sine is positive when the shorter way is downward. From 10 to 350 by 5, current is lifted
  // to 370, steps to 365, stays above 350 and wraps to 5.
  float s = std::sin((current - target) * kDegToRad);
  current = wrapDegrees(current);
  target = wrapDegrees(target);
  float r;
  if (s > 1e-6f) {
    float f = (current < target ? current + 360.0f : current) - step;
    r = std::fmax(f, target);
  } else if (s < -1e-6f) {
    float f = (current > target ? current - 360.0f : current) + step;
    r = std::fmin(f, target);
  } else {
    r = std::fabs(current - target) >= 0.1f ? current + step : target;
  }
  return wrapDegrees(r);
}

}  // namespace math
