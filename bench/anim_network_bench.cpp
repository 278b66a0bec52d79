// 100 networks a frame, each advanced and evaluated with a cross-fade running
// (a frozen clip pose under a live one), beside the same two samples and blend
// pushed straight into the executor without the graph.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/event/fired_events.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/pose/execute.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"
#include "tools/animclip/clip_set_builder.h"
#include "tools/animclip/clip_source.h"

namespace {

constexpr std::uint32_t kBones = 60;
constexpr std::uint32_t kKeys = 30;
constexpr int kNetworks = 100;
constexpr float kDt = 1.0f / 60.0f;

// Two looping clips of every bone animated in translation and rotation.
std::unique_ptr<animclip::BuiltClipSet> build() {
  std::ostringstream s;
  s << "bones";
  for (std::uint32_t b = 0; b < kBones; ++b) s << " b" << b;
  s << "\n";
  for (std::uint32_t c = 0; c < 2; ++c) {
    s << "clip c" << c << "\n duration 1\n rate 29\n keys " << kKeys << "\n";
    for (std::uint32_t b = 0; b < kBones; ++b) {
      s << " translation b" << b;
      for (std::uint32_t k = 0; k < kKeys * 3; ++k) s << " " << std::sin(0.1f * static_cast<float>(c * 7 + b * 3 + k));
      s << "\n rotation b" << b;
      for (std::uint32_t k = 0; k < kKeys; ++k) {
        float a = 0.05f * static_cast<float>(c + b + k);
        s << " " << std::cos(a) << " " << std::sin(a) << " 0 0";
      }
      s << "\n";
    }
    s << "end\n";
  }
  animclip::ClipSetSource src;
  std::string error;
  animclip::parseClipSource(s.str(), &src, &error);
  return animclip::buildClipSet(src, &error);
}

anim::AnimationNode* play(const anim::Clip* clip) {
  return new anim::AnimationNode(clip, nullptr, nullptr, 0, anim::AnimationNode::kLoop, false, nullptr, 0, 1.0f, false,
                                 nullptr);
}

void BM_NetworksWithAFade(benchmark::State& state) {
  auto set = build();
  const anim::ClipSet& s = *set->set();
  std::vector<std::unique_ptr<anim::Network>> networks;
  std::vector<std::unique_ptr<anim::Pose>> poses;
  for (int i = 0; i < kNetworks; ++i) {
    auto* machine = new anim::StateMachineNode(10, 1024, 10);
    anim::State* idle = machine->addState("idle", play(s.entries[0].clip));
    anim::State* walk = machine->addState("walk", play(s.entries[1].clip));
    // A fade that outlasts the run.
    anim::State::addTransition(idle, "", walk, nullptr, 0, 1e6f, false, false, nullptr);
    networks.push_back(std::make_unique<anim::Network>(machine, nullptr));
    networks.back()->addStateMachine(machine);
    networks.back()->advance(0.01f * static_cast<float>(i));
    poses.push_back(std::make_unique<anim::Pose>(kBones, 0));
    anim::FiredEvents fired(8);
    std::vector<std::uint8_t> scratch(4 * anim::Pose::byteSize(kBones, 0) + 16);
    networks.back()->evaluate(*poses.back(), fired, scratch.data(), scratch.size());
    networks.back()->transitionTo("walk");
  }
  anim::FiredEvents fired(8);
  std::vector<std::uint8_t> scratch(4 * anim::Pose::byteSize(kBones, 0) + 16);
  for (auto _ : state) {
    for (int i = 0; i < kNetworks; ++i) {
      fired.clear();
      networks[i]->advance(kDt);
      networks[i]->evaluate(*poses[i], fired, scratch.data(), scratch.size());
    }
    benchmark::DoNotOptimize(poses.back()->bone(1)->translation.x);
  }
}

// The peer: the queue filled by hand and run by the same executor.
void BM_SamplesAndBlendsStraight(benchmark::State& state) {
  auto set = build();
  const anim::ClipSet& s = *set->set();
  anim::OperationQueue queue(2048);
  std::vector<std::unique_ptr<anim::Pose>> poses;
  std::vector<float> times(kNetworks);
  for (int i = 0; i < kNetworks; ++i) {
    poses.push_back(std::make_unique<anim::Pose>(kBones, 0));
    times[i] = 0.01f * static_cast<float>(i);
  }
  std::vector<std::uint8_t> scratch(4 * anim::Pose::byteSize(kBones, 0) + 16);
  float elapsed = 0;
  for (auto _ : state) {
    elapsed += kDt;
    for (int i = 0; i < kNetworks; ++i) {
      times[i] = std::fmod(times[i] + kDt, 1.0f);
      queue.clear();
      queue.pushSample(s.entries[0].clip, nullptr, 0.01f * static_cast<float>(i), 0);
      queue.pushSample(s.entries[1].clip, nullptr, times[i], kDt);
      queue.pushBlend(elapsed / 1e6f, anim::kBlend);
      anim::executeOperations(*poses[i], queue, scratch.data(), scratch.size());
    }
    benchmark::DoNotOptimize(poses.back()->bone(1)->translation.x);
  }
}

}  // namespace

BENCHMARK(BM_NetworksWithAFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SamplesAndBlendsStraight)->Unit(benchmark::kMicrosecond);
