#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "math/curve/curve.h"

// A sweep of increasing x over a 1000-key linear curve: the curve's segment
// cache beside a binary search per call over the same keys.
namespace {

constexpr int kKeys = 1000;
constexpr int kSteps = 10000;

struct Sweep {
  curve::Curve* c = curve::create(curve::kLinear, curve::kHold, curve::kHold);
  std::vector<float> times, values;
  Sweep() {
    for (int i = 0; i < kKeys; ++i) {
      curve::Key key{0, static_cast<float>(i), static_cast<float>((i * 37) % 101)};
      curve::insertKey(c, &key, -1);
      times.push_back(key.time);
      values.push_back(key.value);
    }
  }
  ~Sweep() { curve::destroy(c); }
  static float x(int step) { return static_cast<float>(step) * (kKeys - 1) / kSteps; }
};

Sweep& sweep() {
  static Sweep s;
  return s;
}

void BM_CurveEvaluateSweep(benchmark::State& state) {
  Sweep& s = sweep();
  for (auto _ : state)
    for (int i = 0; i < kSteps; ++i) benchmark::DoNotOptimize(curve::evaluate(s.c, Sweep::x(i)));
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_CurveEvaluateSweep);

float interpolateByUpperBound(const std::vector<float>& t, const std::vector<float>& v, float x) {
  auto it = std::upper_bound(t.begin(), t.end(), x);
  if (it == t.begin()) return v.front();
  if (it == t.end()) return v.back();
  std::size_t b = static_cast<std::size_t>(it - t.begin()), a = b - 1;
  return v[a] + (v[b] - v[a]) * (x - t[a]) / (t[b] - t[a]);
}

void BM_UpperBoundSweep(benchmark::State& state) {
  Sweep& s = sweep();
  for (auto _ : state)
    for (int i = 0; i < kSteps; ++i) benchmark::DoNotOptimize(interpolateByUpperBound(s.times, s.values, Sweep::x(i)));
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_UpperBoundSweep);

}  // namespace
