// Game-parameter requests posted from 1, 2 and 4 threads into the sound
// engine's lock-free stacks and drained by its update, beside the same
// requests pushed into a std::vector under a mutex and drained by swapping it
// out. Every thread posts batches; after each one the thread that gets the
// drain lock drains whatever is queued, so both queues stay short.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "core/mem/allocation.h"
#include "sound/engine/game_parameter.h"
#include "sound/engine/project.h"
#include "sound/sound_engine.h"
#include "sound/system.h"

namespace {

constexpr int kBatch = 1000;

using sound::engine::GameParameter;

// The silent device and an engine of 600 slots with a project in memory.
class EngineQueue {
 public:
  EngineQueue() {
    parameter_.max = 1e9f;
    if (!sound::createSystem(mem::getSystemDefaultPool(), sound::kSilentDevice)) return;
    engine_ = sound::SoundEngine::create(600);
    if (engine_) engine_->setProject(&project_);
  }
  ~EngineQueue() {
    if (engine_) {
      engine_->setProject(nullptr);
      sound::destroyEngine();
    }
    sound::destroySystem();
  }
  bool ok() const { return engine_ != nullptr; }
  void post(float value) { engine_->setGameParameter(&parameter_, value); }
  void drain() { engine_->update(); }

 private:
  GameParameter parameter_;
  sound::engine::Project project_;
  sound::SoundEngine* engine_ = nullptr;
};

// The same requests and the same application of their values.
class VectorQueue {
 public:
  VectorQueue() {
    parameter_.max = 1e9f;
    pending_.reserve(4 * kBatch);
    draining_.reserve(4 * kBatch);
  }
  bool ok() const { return true; }
  void post(float value) {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.push_back({&parameter_, value});
  }
  void drain() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      pending_.swap(draining_);
    }
    for (const Request& r : draining_) r.parameter->value = r.parameter->clamp(r.value);
    draining_.clear();
  }

 private:
  struct Request {
    GameParameter* parameter;
    float value;
  };
  GameParameter parameter_;
  std::mutex lock_;
  std::vector<Request> pending_;
  std::vector<Request> draining_;
};

template <typename Queue>
void BM_Requests(benchmark::State& state) {
  // Made once by whichever thread comes first, kept to the end of the program.
  static Queue queue;
  static std::mutex drainLock;
  if (!queue.ok()) {
    state.SkipWithError("no sound engine");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue.post(static_cast<float>(i));
    if (drainLock.try_lock()) {
      queue.drain();
      drainLock.unlock();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  // Every thread has left the loop before this one goes on.
  if (state.thread_index() == 0) queue.drain();
}
BENCHMARK_TEMPLATE(BM_Requests, EngineQueue)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Requests, VectorQueue)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace
