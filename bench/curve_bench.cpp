#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "math/curve/curve.h"

// Evaluations over a 1000-key linear curve, the curve's segment cache beside
// a binary search per call over the same keys: a sweep of increasing x, which
// the cache favours, and the same points in a shuffled order, which it does not.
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
  // The sweep's points, in increasing order or shuffled with a fixed seed.
  static std::vector<float> points(bool shuffled) {
    std::vector<float> xs(kSteps);
    for (int i = 0; i < kSteps; ++i) xs[i] = x(i);
    if (shuffled) std::shuffle(xs.begin(), xs.end(), std::mt19937(12345));
    return xs;
  }
};

Sweep& sweep() {
  static Sweep s;
  return s;
}

// Argument 0: the rising sweep; 1: its points shuffled.
void BM_CurveEvaluate(benchmark::State& state) {
  Sweep& s = sweep();
  const std::vector<float> xs = Sweep::points(state.range(0) != 0);
  for (auto _ : state)
    for (float x : xs) benchmark::DoNotOptimize(curve::evaluate(s.c, x));
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_CurveEvaluate)->ArgName("shuffled")->Arg(0)->Arg(1);

float interpolateByUpperBound(const std::vector<float>& t, const std::vector<float>& v, float x) {
  auto it = std::upper_bound(t.begin(), t.end(), x);
  if (it == t.begin()) return v.front();
  if (it == t.end()) return v.back();
  std::size_t b = static_cast<std::size_t>(it - t.begin()), a = b - 1;
  return v[a] + (v[b] - v[a]) * (x - t[a]) / (t[b] - t[a]);
}

void BM_UpperBound(benchmark::State& state) {
  Sweep& s = sweep();
  const std::vector<float> xs = Sweep::points(state.range(0) != 0);
  for (auto _ : state)
    for (float x : xs) benchmark::DoNotOptimize(interpolateByUpperBound(s.times, s.values, x));
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_UpperBound)->ArgName("shuffled")->Arg(0)->Arg(1);

}  // namespace
