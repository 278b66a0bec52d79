// 50,000 live particles in 100 systems on one core: the update (emission and
// advance), then instance generation, the sort and the copy into the
// renderer's memory (plain memory here, no device). Beside it, the radix sort
// and std::stable_sort on the same sort records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/particle/particle_instances.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_system_manager.h"
#include "gfx/particle/renderer.h"
#include "gfx/particle/tests/particle_records.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/tex/texture.h"
#include "math/random/random.h"

namespace {

constexpr int kSystems = 100;
// Leaves 10,000 places over the 50,000 particles expected live, so the capacity does not cut the
// scene short.
constexpr std::uint32_t kCapacity = 60000;
constexpr float kStep = 1.0f / 60;

class MemoryRenderer : public part::Renderer {
 public:
  // The memory is allocated once, up front, so the timed copies do not pay for it. The product is
  // taken in size_t.
  MemoryRenderer() : memory_(std::size_t{kCapacity} * kInstanceSize) {}
  void render(std::uint32_t, std::uint32_t, const gfx::Camera&, bool) override {}
  std::uint32_t getInstanceCount() const override { return count_; }
  gfx::Material* getMaterial() override { return nullptr; }
  void flip() override { count_ = 0; }
  void lock() override { locked_ = true; }
  void unlock() override { locked_ = false; }
  std::uint32_t getCapacity() const override { return kCapacity; }
  // The memory can be had only between lock() and unlock(); at other times this gives null.
  std::uint8_t* lockedMemory() override { return locked_ ? memory_.data() : nullptr; }
  void setInstanceCount(std::uint32_t n) override { count_ = n; }

 private:
  std::vector<std::uint8_t> memory_;
  std::uint32_t count_ = 0;
  bool locked_ = false;
};

// 100 fountains of 500 particles each once warm: 500 a second living one second.
struct Scene {
  // Resets the global random generator to its default state first, so each benchmark starts its
  // scene from the same sequence.
  Scene() : texture(64, 64, "atlas"), record(3) {
    *math::Random::global() = math::Random{};
    record.params.texture.setStatic(&texture);
    record.params.playMode = 2;
    record.params.emissionScale = 500;
    record.params.lifetime = 1;
    record.params.speedRandom = 2;
    record.params.spreadAngleA = 0.6f;
    record.params.gravity = 3;
    record.params.drawDepthMax = 1000;
    record.setCurve(parttest::Record::kAlpha, {1, 0.8f, 0.1f});
    record.setCurve(parttest::Record::kAcceleration, {0, -1, -2});
    record.params.buildCurveTable();
    manager = std::make_unique<part::ParticleSystemManager>(128, kCapacity, kCapacity,
                                                            std::make_unique<MemoryRenderer>());
    for (int i = 0; i < kSystems; ++i) {
      // Places the systems on a 10 by 10 lattice one unit apart, 20 in front of the origin: system
      // 37 stands at (2, -2, 20).
      nodes[i].world.m[3][0] = static_cast<float>(i % 10 - 5);
      nodes[i].world.m[3][1] = static_cast<float>(i / 10 - 5);
      nodes[i].world.m[3][2] = 20;
      manager->createAnimDirectionalSystem(10000, &record.params, &nodes[i], nullptr, ~0u);
    }
    camera.setAspect(1);
    camera.updateProjection();
    // 120 frames of 1/60 s are two seconds, twice the lifetime, so deaths balance births before
    // timing starts.
    for (int i = 0; i < 120; ++i) frame();
  }
  void frame() {
    manager->beginFrame();
    manager->update(kStep, ~0u);
  }
  std::uint32_t live() const {
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < manager->systemCount(); ++i) n += manager->systemAt(i)->particleCount;
    return n;
  }

  // The manager is created with the addresses of the record and the nodes. Declared last, it is
  // destroyed first, while they still exist.
  gfx::tex::Texture texture;
  parttest::Record record;
  gfx::SceneNode nodes[kSystems];
  gfx::Camera camera;
  std::unique_ptr<part::ParticleSystemManager> manager;
};

void BM_ParticleUpdate(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.frame();
  double live = scene.live();
  state.counters["particles"] = live;
  // Dividing by 1000 turns the rate a second into one a millisecond: 50,000 particles in 0.5 ms
  // give 50 * 2000 = 100,000. The count is taken after the last frame and stands for all of them.
  state.counters["particles_per_ms"] =
      benchmark::Counter(live / 1000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

void BM_ParticleInstancesSortAndCopy(benchmark::State& state) {
  Scene scene;
  // No update runs between the renders, so each iteration draws the same particles from the same
  // camera.
  for (auto _ : state) scene.manager->render(scene.camera, ~0u);
  double drawn = scene.manager->renderer()->getInstanceCount();
  state.counters["instances"] = drawn;
  state.counters["instances_per_ms"] = benchmark::Counter(drawn / 1000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParticleInstancesSortAndCopy)->Unit(benchmark::kMicrosecond);

// The sort records of one frame of the scene, radix-sorted and stable-sorted.
void BM_RadixSortBesideStableSort(benchmark::State& state) {
  Scene scene;
  std::vector<part::SortRecord> frame(kCapacity + 8);
  std::vector<part::ParticleInstance> staging(kCapacity + 4);
  std::uint32_t n = 0;
  // Each system appends its records and instances after those of the systems before it, with what
  // is left of the capacity as its limit. The cast holds because the scene creates no other kind
  // of system.
  for (std::uint32_t i = 0; i < scene.manager->systemCount(); ++i)
    n += part::generateInstances(*static_cast<part::AnimDirectionalParticleSystem*>(scene.manager->systemAt(i)),
                                 scene.camera, n, kCapacity - n, frame.data() + n, staging.data() + n);
  // Cuts the count down to a multiple of four, so 49,999 becomes 49,996. Both sorts get this same
  // count.
  n = n / 4 * 4;
  std::vector<part::SortRecord> work(n), scratch(n);
  double radix = 0, stable = 0;
  using Clock = std::chrono::steady_clock;
  // Each sort starts from a fresh copy of the unsorted frame, or the second would be handed sorted
  // input. The copies fall outside the clock readings but inside the benchmark's own time, so the
  // counters below are the figures to compare.
  for (auto _ : state) {
    std::copy(frame.begin(), frame.begin() + n, work.begin());
    auto t0 = Clock::now();
    part::radixSort(work.data(), scratch.data(), n);
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(work.data());
    std::copy(frame.begin(), frame.begin() + n, work.begin());
    auto t2 = Clock::now();
    // Largest key first, with equal keys left in their generated order. The temporary memory
    // stable_sort takes for itself is part of its time, while the radix sort's scratch is made
    // beforehand.
    std::stable_sort(work.begin(), work.end(),
                     [](const part::SortRecord& a, const part::SortRecord& b) { return a.key > b.key; });
    auto t3 = Clock::now();
    benchmark::DoNotOptimize(work.data());
    radix += std::chrono::duration<double, std::micro>(t1 - t0).count();
    stable += std::chrono::duration<double, std::micro>(t3 - t2).count();
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["records"] = n;
  state.counters["radix_us"] = radix / runs;
  state.counters["stable_sort_us"] = stable / runs;
  // Above 1 the radix sort is the faster: 3000 us against 500 us gives 6.
  state.counters["stable_over_radix"] = stable / radix;
}
BENCHMARK(BM_RadixSortBesideStableSort)->Unit(benchmark::kMicrosecond);

}  // namespace
