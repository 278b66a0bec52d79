// 1,000 plays and releases a frame of a simple node on the silent device: the
// engine's way, whose instance and list node come from the sound pool's
// node allocators, beside the same objects made with new and delete. Both
// make and release the same silent voice.
#include <benchmark/benchmark.h>

#include "core/mem/allocation.h"
#include "sound/engine/emitter.h"
#include "sound/engine/project.h"
#include "sound/engine/simple_audio_instance.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/null_sound_resource.h"
#include "sound/sound_engine.h"
#include "sound/system.h"

namespace {

constexpr int kPlaysPerFrame = 1000;

using namespace sound::engine;

// The silent device, an engine and a project in memory with one sound.
class Scene {
 public:
  Scene() {
    ok_ = sound::createSystem(mem::getSystemDefaultPool(), sound::kSilentDevice);
    if (!ok_) return;
    info_.resource = &sound_;
    chain_.append(&info_);
    project_.resourceChains = {&chain_, 1};
    engine_ = sound::SoundEngine::create(600);
    if (!engine_) return;
    engine_->setProject(&project_);
    emitter_ = &engine_->emitter(engine_->createEmitter());
  }
  ~Scene() {
    if (engine_) {
      engine_->setProject(nullptr);
      sound::destroyEngine();
    }
    sound::destroySystem();
  }
  bool ok() const { return ok_ && emitter_; }
  Emitter& emitter() { return *emitter_; }
  SimpleAudioResource& node() { return node_; }
  sound::SoundResource& sound() { return sound_; }

 private:
  bool ok_ = false;
  sound::NullSoundResource sound_;
  SoundResourceInfo info_;
  ResourceChain chain_;
  Project project_;
  SimpleAudioResource node_;
  sound::SoundEngine* engine_ = nullptr;
  Emitter* emitter_ = nullptr;
};

void BM_PlayThroughPoolAllocators(benchmark::State& state) {
  Scene scene;
  if (!scene.ok()) {
    state.SkipWithError("no sound engine");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kPlaysPerFrame; ++i) {
      Emitter::Playing p = scene.emitter().play(&scene.node());
      p.instance->resume();
      p.resourceInstance->stop(0);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPlaysPerFrame);
}
BENCHMARK(BM_PlayThroughPoolAllocators);

// The instance and the resource instance's list node, from the host's heap.
void BM_PlayWithNewAndDelete(benchmark::State& state) {
  Scene scene;
  if (!scene.ok()) {
    state.SkipWithError("no sound engine");
    return;
  }
  struct ListNode {
    AudioInstance* instance;
    ListNode* next;
  };
  EmitterParameters& values = scene.emitter().parameters;
  for (auto _ : state) {
    for (int i = 0; i < kPlaysPerFrame; ++i) {
      auto* a = new SimpleAudioInstance(&scene.node(), scene.sound().createInstance(false), values);
      auto* n = new ListNode{a, nullptr};
      benchmark::DoNotOptimize(n);
      a->resume();
      delete n;
      delete a;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPlaysPerFrame);
}
BENCHMARK(BM_PlayWithNewAndDelete);

}  // namespace
