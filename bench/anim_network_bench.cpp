// 100 networks a frame, each advanced and evaluated with a cross-fade running
// (a frozen clip pose under a live one), beside the same two samples and blend
// pushed straight into the executor without the graph, at the same times (the
// peer first checks that both make the same poses); and a network document
// of 200 states read whole beside pugixml's parse of the same text alone.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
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
#include "anim/reader/network_reader.h"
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

// The networks of one run, each fading from idle (frozen at 0.01 i) into
// walk, then advanced by 0.01 i more, so that no two sample the same times.
struct Networks {
  explicit Networks(const anim::ClipSet& s) {
    anim::FiredEvents fired(8);
    for (int i = 0; i < kNetworks; ++i) {
      auto* machine = new anim::StateMachineNode(10, 1024, 10);
      anim::State* idle = machine->addState("idle", play(s.entries[0].clip));
      anim::State* walk = machine->addState("walk", play(s.entries[1].clip));
      // A fade that outlasts the run.
      anim::State::addTransition(idle, "", walk, nullptr, 0, kFade, false, false, nullptr);
      networks.push_back(std::make_unique<anim::Network>(machine, nullptr));
      networks.back()->addStateMachine(machine);
      networks.back()->advance(offset(i));
      poses.push_back(std::make_unique<anim::Pose>(kBones, 0));
      networks.back()->evaluate(*poses.back(), fired, scratch.data(), scratch.size());
      networks.back()->transitionTo("walk");
      networks.back()->advance(offset(i));
    }
  }
  void frame(anim::FiredEvents& fired) {
    for (int i = 0; i < kNetworks; ++i) {
      fired.clear();
      networks[i]->advance(kDt);
      networks[i]->evaluate(*poses[i], fired, scratch.data(), scratch.size());
    }
  }
  static float offset(int i) { return 0.01f * static_cast<float>(i); }
  static constexpr float kFade = 1e6f;

  std::vector<std::unique_ptr<anim::Network>> networks;
  std::vector<std::unique_ptr<anim::Pose>> poses;
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(4 * anim::Pose::byteSize(kBones, 0) + 16);
};

// The same operations as the networks' queues, pushed by hand: the frozen
// idle sample, walk at the time its player keeps, and the fade's blend.
struct Straight {
  explicit Straight(const anim::ClipSet& s) : set(s), queue(2048) {
    for (int i = 0; i < kNetworks; ++i) {
      poses.push_back(std::make_unique<anim::Pose>(kBones, 0));
      times.push_back(0);
      elapsed.push_back(0);
      pending.push_back(Networks::offset(i));
    }
  }
  void frame() {
    for (int i = 0; i < kNetworks; ++i) {
      // The walk player starts at 0 and loops over its second of clip.
      float dt = pending[i] + kDt;
      pending[i] = 0;
      times[i] = std::fmod(times[i] + dt, 1.0f);
      elapsed[i] += dt;
      queue.clear();
      queue.pushSample(set.entries[0].clip, nullptr, Networks::offset(i), 0);
      queue.pushSample(set.entries[1].clip, nullptr, times[i], dt);
      queue.pushBlend(std::clamp(elapsed[i] / Networks::kFade, 0.0f, 1.0f), anim::kBlend);
      anim::executeOperations(*poses[i], queue, scratch.data(), scratch.size());
    }
  }
  const anim::ClipSet& set;
  anim::OperationQueue queue;
  std::vector<std::unique_ptr<anim::Pose>> poses;
  std::vector<float> times, elapsed, pending;
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(4 * anim::Pose::byteSize(kBones, 0) + 16);
};

// False unless both give every bone the same transform over a few frames:
// then they sample, blend and write the same.
bool sameWork(const anim::ClipSet& s) {
  Networks networks(s);
  Straight straight(s);
  anim::FiredEvents fired(8);
  for (int f = 0; f < 5; ++f) {
    networks.frame(fired);
    straight.frame();
    for (int i = 0; i < kNetworks; ++i) {
      for (std::uint32_t b = 0; b < kBones; ++b) {
        const anim::BoneTransform &n = *networks.poses[i]->bone(b), &h = *straight.poses[i]->bone(b);
        const float a[7] = {n.translation.x, n.translation.y, n.translation.z, n.rotation.w,
                            n.rotation.x,    n.rotation.y,    n.rotation.z};
        const float c[7] = {h.translation.x, h.translation.y, h.translation.z, h.rotation.w,
                            h.rotation.x,    h.rotation.y,    h.rotation.z};
        if (std::memcmp(a, c, sizeof a) != 0) return false;
      }
    }
  }
  return true;
}

void BM_NetworksWithAFade(benchmark::State& state) {
  auto set = build();
  Networks networks(*set->set());
  anim::FiredEvents fired(8);
  for (auto _ : state) {
    networks.frame(fired);
    benchmark::DoNotOptimize(networks.poses.back()->bone(1)->translation.x);
  }
}

// The peer: the queue filled by hand and run by the same executor.
void BM_SamplesAndBlendsStraight(benchmark::State& state) {
  auto set = build();
  if (!sameWork(*set->set())) state.SkipWithError("the two sides do not make the same poses");
  Straight straight(*set->set());
  for (auto _ : state) {
    straight.frame();
    benchmark::DoNotOptimize(straight.poses.back()->bone(1)->translation.x);
  }
}

// A character's network: 200 states in 10 groups, each state a clip player
// or a blend of two, with events, parameter references, links and a way on
// to the next state.
constexpr int kStates = 200;
constexpr int kGroups = 10;

std::string stateBody(int i) {
  std::ostringstream s;
  const char* clip = i % 2 ? "c1" : "c0";
  if (i % 4 == 1) s << "<event name=\"enter" << i << "\" type=\"START\" nodes=\"state\"/>";
  if (i % 4 == 3) {
    s << "<blend_node type=\"Blend2\"><param name=\"BlendWeight\" value=\"#weight\"/>"
      << "<param name=\"BlendMode\" value=\"#mode\"/>"
      << "<input1><blend_node type=\"Animation\" link=\"play" << i - 1 << "\"/></input1>"
      << "<input2><blend_node type=\"Animation\"><source name=\"" << clip << "\"/>"
      << "<param name=\"Playback\" value=\"loop\"/></blend_node></input2></blend_node>";
  } else {
    s << "<blend_node type=\"Animation\" id=\"play" << i << "\"><source name=\"" << clip << "\"/>"
      << "<param name=\"Rate\" value=\"#speed\"/>";
    if (i % 4 == 0)
      s << "<param name=\"Playback\" value=\"#flags\"/><param name=\"EndRange\" value=\"0.9\"/>"
        << "<event name=\"step" << i << "\" start=\"0.25\" end=\"0.5\" relative=\"1\" nodes=\"animation\"/>";
    s << "</blend_node>";
  }
  return s.str();
}

std::string networkDocument() {
  std::ostringstream s;
  s << "<?xml version=\"1.0\"?>\n<anim_network>\n"
    << " <param name=\"speed\" type=\"float\" value=\"1.25\"/>\n"
    << " <param name=\"weight\" type=\"float\" value=\"0.5\"/>\n"
    << " <param name=\"mode\" type=\"string\" value=\"BLEND\"/>\n"
    << " <param name=\"flags\" type=\"enum\" value=\"2\"/>\n"
    << " <param name=\"armed\" type=\"int\" value=\"1\"/>\n"
    << " <blend_node type=\"StateMachine\">\n  <param name=\"InitState\" value=\"s0\"/>\n";
  for (int g = 0; g < kGroups; ++g) {
    s << "  <state_group name=\"g" << g << "\">\n"
      << "   <event name=\"group" << g << "\" type=\"ALL\" nodes=\"state,animation\"/>\n";
    for (int i = g * (kStates / kGroups); i < (g + 1) * (kStates / kGroups); ++i)
      s << "   <state name=\"s" << i << "\">" << stateBody(i) << "</state>\n";
    s << "  </state_group>\n";
  }
  for (int i = 0; i < kStates; ++i) {
    s << "  <transition event=\"";
    if (i % 5 == 0)
      s << "c0_auto\" range_from=\"0.5\" range_to=\"0.75\" relative=\"1";
    else
      s << "go";
    s << "\"><source name=\"s" << i << "\"/><target name=\"s" << (i + 1) % kStates << "\"/>";
    if (i % 3 == 0) s << "<condition param=\"armed\"/>";
    s << "<param name=\"MixTime\" value=\"0.2\"/></transition>\n";
  }
  for (int g = 0; g < kGroups; ++g)
    s << "  <transition event=\"home\"><source name=\"g" << g << "\"/><target name=\"s0\"/></transition>\n";
  s << " </blend_node>\n</anim_network>\n";
  return s.str();
}

// The whole read: parse, include expansion and every node built.
void BM_NetworkXmlRead(benchmark::State& state) {
  auto set = build();
  const std::string text = networkDocument();
  anim::NetworkReader reader;
  anim::ReadArguments args{set->set(), nullptr, kBones, 0, 10, 10, 1024};
  for (auto _ : state) {
    std::unique_ptr<anim::Network> network(reader.readText(text.c_str(), args));
    if (!network) state.SkipWithError("the document makes no network");
    benchmark::DoNotOptimize(network.get());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

// The peer: pugixml parsing the same text with the same options, nothing built.
void BM_PugixmlParse(benchmark::State& state) {
  const std::string text = networkDocument();
  for (auto _ : state) {
    pugi::xml_document document;
    if (!document.load_string(text.c_str(), pugi::parse_default | pugi::parse_pi))
      state.SkipWithError("the document does not parse");
    benchmark::DoNotOptimize(document.first_child());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

}  // namespace

BENCHMARK(BM_NetworkXmlRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetworksWithAFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SamplesAndBlendsStraight)->Unit(benchmark::kMicrosecond);
