/*
 * Samples evenly spaced curves and computes areas under them. integrate handles an interval inside
 * one period, and integrateWrapped reduces longer or overrunning intervals to calls of it. The
 * spline overloads return the fallback for a null or empty curve.
 */
#include "gfx/particle/curve_table.h"

#include <algorithm>
#include <cmath>

#include "gfx/particle/uniform_spline.h"

namespace part {

namespace {

// The mean of two samples in the form the integration uses.
float mean(float p, float q) { return std::max(p, q) - std::fabs(p - q) * 0.5f; }

}  // namespace

float CurveTable::sample(const float* v, std::uint32_t count, float t) {
  if (count == 0) return 0;
  if (count == 1) return v[0];
  t = std::clamp(t, 0.0f, 1.0f);
  // With 5 samples and t = 0.6, b is 2.4, so the result lies 0.4 of the way from v[2] to v[3]. At
  // t = 1 both indices are 4, so nothing past the end is read.
  float b = t * static_cast<float>(count - 1);
  auto i = static_cast<std::uint32_t>(b);
  auto j = std::min(static_cast<std::uint32_t>(b + 0.999f), count - 1);
  return v[i] + (v[j] - v[i]) * (b - static_cast<float>(i));
}

float CurveTable::integrate(const float* v, std::uint32_t count, float a, float b) {
  if (count == 0) return 0;
  // A constant: the division by count - 1 below has nothing to divide.
  if (count == 1) return v[0] * (b - a);
  float d = static_cast<float>(count - 1);
  float fa = sample(v, count, a), fb = sample(v, count, b);
  // g is the last sample at or before b, h the first at or after a. With 5 samples over [0.1, 0.9]
  // h is 1 and g is 3: two whole segments plus a partial one at each end. Over [0.3, 0.4] g is 1
  // and h is 2, so a single trapezoid covers it.
  auto g = static_cast<std::int64_t>(d * b), h = static_cast<std::int64_t>(d * a + 0.999f);
  g = std::min<std::int64_t>(g, count - 1);
  h = std::min<std::int64_t>(h, count - 1);
  if (g < h) return (fa + fb) / 2 * (b - a);
  float area = mean(fa, v[h]) * (static_cast<float>(h) / d - a) + mean(v[g], fb) * (b - static_cast<float>(g) / d);
  for (std::int64_t k = h; k < g; ++k) area += mean(v[k], v[k + 1]) * (1 / d);
  return area;
}

float CurveTable::integrateWrapped(const float* v, std::uint32_t count, float a, float b) {
  float n = std::floor(b - a);
  float total = n > 0 ? n * integrate(v, count, 0, 1) : 0;
  if (n > 0) b -= n;
  if (b < 0) {
    float lo = -b, hi = -a;
    a = lo, b = hi;
  } else if (a < 0) {
    a += 1, b += 1;
  }
  float s = a - std::trunc(a);
  float e = b - a + s;
  if (e <= 1) return total + integrate(v, count, s, e);
  // The interval crosses the period's end, so its area is a full period less the gap. For [0.8,
  // 1.1] the gap is [0.1, 0.8].
  return (integrate(v, count, 0, 1) + total) - integrate(v, count, e - 1, s);
}

float CurveTable::sample(const math::spline::UniformSpline* curve, float t, float fallback) {
  return curve && curve->count ? sample(curve->values, curve->count, t) : fallback;
}

float CurveTable::integrateWrapped(const math::spline::UniformSpline* curve, float a, float b, float fallback) {
  return curve && curve->count ? integrateWrapped(curve->values, curve->count, a, b) : fallback;
}

float CurveTable::trapezoid(float a, float b, float c, float d) { return (b - a) * mean(c, d); }

void CurveTable::split(float a, float b, float* start, float* length) {
  *start = a - std::floor(a);
  *length = b - a;
}

}  // namespace part
