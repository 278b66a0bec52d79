/*
 * Times the r3d vector routines, with GLM or the C library's acosf beside several of them, on the
 * same random vectors. Each case passes run() a small lambda that handles pair i, and run() loops
 * over the shared set and counts the items. The two Fast angle cases bracket their loop with
 * r3dInit and r3dRelease, outside the timing.
 */
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "math/r3d/angle.h"
#include "math/r3d/tables.h"
#include "math/r3d/vector.h"

namespace {

constexpr int kPairs = 1024;

// a[i] and ga[i] hold the same three floats, as do b[i] and gb[i], so both libraries get equal
// input. The fixed seed repeats it from run to run.
struct Pairs {
  std::vector<r3dV> a, b;
  std::vector<glm::vec3> ga, gb;
  Pairs() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < kPairs; ++i) {
      a.push_back({u(rng), u(rng), u(rng)});
      b.push_back({u(rng), u(rng), u(rng)});
      ga.emplace_back(a.back().x, a.back().y, a.back().z);
      gb.emplace_back(b.back().x, b.back().y, b.back().z);
    }
  }
};

const Pairs& pairs() {
  static Pairs p;
  return p;
}

// Each iteration handles kPairs vector pairs.
template <typename Fn>
void run(benchmark::State& state, Fn fn) {
  // The reported time covers 1024 calls; the items rate below gives the cost of a single pair.
  // DoNotOptimize keeps every result alive.
  for (auto _ : state)
    for (int i = 0; i < kPairs; ++i) benchmark::DoNotOptimize(fn(i));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPairs);
}

void BM_AngleDegFast(benchmark::State& state) {
  r3dInit();
  const Pairs& p = pairs();
  run(state, [&](int i) { return r3dVectorAngleDegFast(&p.a[i], &p.b[i]); });
  r3dRelease();
}
BENCHMARK(BM_AngleDegFast);

void BM_AngleDegExact(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) { return r3dVectorAngleDeg(&p.a[i], &p.b[i]); });
}
BENCHMARK(BM_AngleDegExact);

// The cosine from our routine, then the C library's acosf.
void BM_AngleDegAcosf(benchmark::State& state) {
  const Pairs& p = pairs();
  // 57.295776 is 180 / pi: a cosine of 0 gives 1.5707963 radians, so 90 degrees.
  run(state, [&](int i) { return acosf(r3dVectorCosAngle(&p.a[i], &p.b[i])) * 57.295776f; });
}
BENCHMARK(BM_AngleDegAcosf);

void BM_AngleDegGlm(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN, hence the clamp.
    float c = glm::clamp(glm::dot(glm::normalize(p.ga[i]), glm::normalize(p.gb[i])), -1.0f, 1.0f);
    return glm::degrees(glm::acos(c));
  });
}
BENCHMARK(BM_AngleDegGlm);

void BM_AngleXZFast(benchmark::State& state) {
  r3dInit();
  const Pairs& p = pairs();
  run(state, [&](int i) { return r3dVectorAngleXZFast(&p.a[i], &p.b[i]); });
  r3dRelease();
}
BENCHMARK(BM_AngleXZFast);

void BM_AngleXZExact(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) { return r3dVectorAngleXZ(&p.a[i], &p.b[i]); });
}
BENCHMARK(BM_AngleXZExact);

void BM_CosAngle(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) { return r3dVectorCosAngle(&p.a[i], &p.b[i]); });
}
BENCHMARK(BM_CosAngle);

void BM_CosAngleGlm(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) {
    float l = glm::length(p.ga[i]) * glm::length(p.gb[i]);
    // Near-zero lengths return 0 instead of dividing by almost nothing.
    return l < 1e-6f ? 0.0f : glm::clamp(glm::dot(p.ga[i], p.gb[i]) / l, -1.0f, 1.0f);
  });
}
BENCHMARK(BM_CosAngleGlm);

void BM_DistanceSq(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) { return r3dDistanceSq(&p.a[i], &p.b[i]); });
}
BENCHMARK(BM_DistanceSq);

void BM_DistanceSqGlm(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) {
    // The difference dotted with itself is the squared distance, with no square root taken.
    glm::vec3 d = p.ga[i] - p.gb[i];
    return glm::dot(d, d);
  });
}
BENCHMARK(BM_DistanceSqGlm);

void BM_RotateTowards(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) {
    r3dV out;
    r3dRotateTowards(&p.a[i], &p.b[i], 10.0f, &out);
    // One component is handed back because run() consumes a single value per pair.
    return out.x;
  });
}
BENCHMARK(BM_RotateTowards);

void BM_ProjectGlm(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) { return (p.gb[i] * glm::dot(p.ga[i], p.gb[i])).x; });
}
BENCHMARK(BM_ProjectGlm);

void BM_Project(benchmark::State& state) {
  const Pairs& p = pairs();
  run(state, [&](int i) {
    r3dV out;
    r3dVectorProject(&p.a[i], &p.b[i], &out);
    return out.x;
  });
}
BENCHMARK(BM_Project);

}  // namespace
