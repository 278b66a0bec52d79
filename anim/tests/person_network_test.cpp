// A network like the people's, built in code over clips the clip tool made,
// run for 100 frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/clip/sample.h"
#include "anim/event/fired_events.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"
#include "tools/animclip/clip_set_builder.h"
#include "tools/animclip/clip_source.h"
#include "malloc_counter.h"

namespace {

using anim::AnimationNode;
using anim::State;

// Keys include both ends, so their number is duration * rate + 1: 1 * 4 + 1 = 5, and 0.5 * 4 + 1 =
// 3 for sit. Translations take three numbers a key and rotations four, with w first.
const char* kSource = R"(bones hip knee
clip idle
  duration 1
  rate 4
  keys 5
  translation hip 0 0 0  0 0.1 0  0 0.2 0  0 0.1 0  0 0 0
  rotation knee 1 0 0 0  0.9 0.1 0 0  0.8 0.2 0 0  0.9 0.1 0 0  1 0 0 0
end
clip walk
  duration 1
  rate 4
  keys 5
  translation hip 0 0 0  1 0 0  2 0 0  3 0 0  4 0 0
  rotation knee 1 0 0 0  0 1 0 0  -1 0 0 0  0 -1 0 0  1 0 0 0
end
clip sit
  duration 0.5
  rate 4
  keys 3
  translation hip 0 0 0  0 -0.5 0  0 -1 0
end
)";

// A fade of 0.2 s therefore spans four frames of 0.05 s.
constexpr float kDt = 0.05f;
constexpr float kMix = 0.2f;

// Builds a three-state machine over freshly built clips: idle and walk lead to each other, idle
// leads to sit, and sit returns by itself. There is no way from walk to sit, so a test has to pass
// through idle.
struct Person : ::testing::Test {
  void SetUp() override {
    animclip::ClipSetSource src;
    std::string error;
    ASSERT_TRUE(animclip::parseClipSource(kSource, &src, &error)) << error;
    built = animclip::buildClipSet(src, &error);
    ASSERT_NE(built, nullptr) << error;
    idle = anim::ClipSet::find(built->set(), "idle");
    walk = anim::ClipSet::find(built->set(), "walk");
    sit = anim::ClipSet::find(built->set(), "sit");
    machine = new anim::StateMachineNode(10, 1024, 10);
    State* sIdle = machine->addState("idle", node(idle, AnimationNode::kLoop));
    State* sWalk = machine->addState("walk", node(walk, AnimationNode::kLoop));
    // Sit is played without the loop flag, so it stops at its last key. Its "end" event is what
    // the automatic transition back to idle waits for.
    auto* sitNode = node(sit, 0);
    sitNode->addEndEvent();
    State* sSit = machine->addState("sit", sitNode);
    mix(sIdle, sWalk, "", false);
    mix(sWalk, sIdle, "", false);
    mix(sIdle, sSit, "", false);
    mix(sSit, sIdle, "end", true);
    network = std::make_unique<anim::Network>(machine, nullptr);
    // Being the root is not enough for transitionTo to reach the machine; it also has to be
    // listed.
    network->addStateMachine(machine);
  }
  static AnimationNode* node(const anim::Clip* clip, unsigned int playback) {
    return new AnimationNode(clip, nullptr, nullptr, 0, playback, false, nullptr, 0, 1.0f, false, nullptr);
  }
  static void mix(State* from, State* to, const char* event, bool isAuto) {
    State::addTransition(from, event, to, nullptr, 0, kMix, false, isAuto, nullptr);
  }
  // One frame as the game objects run it.
  void frame() {
    // Time has to be added before the evaluate that uses it, and clearing first makes "end" belong
    // to this frame alone.
    network->advance(kDt);
    fired.clear();
    network->evaluate(pose, fired, scratch.data(), scratch.size());
  }
  // The clip sampled straight at t.
  void expectSampled(const anim::Clip* clip, float t) {
    anim::Pose direct(2, 0);
    anim::SampleRecord r{2, 0, clip, nullptr, t, kDt};
    anim::sampleUniformClip(r, direct);
    for (std::uint32_t b = 0; b < 2; ++b) {
      // Bytes are compared, not values within a tolerance, so t must come from the same float
      // steps the node takes. Twelve bytes cover x, y and z and leave out the fourth lane.
      EXPECT_EQ(std::memcmp(&pose.bone(b)->translation, &direct.bone(b)->translation, 12), 0) << b;
      EXPECT_EQ(std::memcmp(&pose.bone(b)->rotation, &direct.bone(b)->rotation, 16), 0) << b;
    }
  }

  // Declared before the network so that it is destroyed after it: the nodes were built on clips
  // that live in this set.
  std::unique_ptr<animclip::BuiltClipSet> built;
  const anim::Clip* idle = nullptr;
  const anim::Clip* walk = nullptr;
  const anim::Clip* sit = nullptr;
  anim::StateMachineNode* machine = nullptr;
  std::unique_ptr<anim::Network> network;
  anim::Pose pose{2, 0};
  anim::FiredEvents fired{8};
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(8192);
};

TEST_F(Person, AHundredFramesPlaySampleFadeAndEndAsTheyShould) {
  // What plays, its time kept as the node keeps it, and the last frame of the fade into it.
  const anim::Clip* playing = idle;
  float t = 0;
  int fadeEnds = 0;
  std::vector<int> endFrames;
  // Restarts the expected clock. For the request at frame 20 lastFrameBefore is 19, so the fade
  // ends with frame 23 and comparison resumes at 24. Rounding guards against a quotient just under
  // 4, which truncation would turn into 3.
  auto enter = [&](const anim::Clip* clip, int lastFrameBefore) {
    playing = clip;
    t = 0;
    fadeEnds = lastFrameBefore + static_cast<int>(std::lround(kMix / kDt));
  };
  for (int f = 1; f <= 100; ++f) {
    if (f == 20) {
      ASSERT_TRUE(network->transitionTo("walk"));
      enter(walk, f - 1);
    } else if (f == 45) {
      ASSERT_TRUE(network->transitionTo("idle"));
      enter(idle, f - 1);
    } else if (f == 70) {
      ASSERT_TRUE(network->transitionTo("sit"));
      enter(sit, f - 1);
    }
    frame();
    // Added up step by step, because f * kDt rounds differently and would fail the byte
    // comparison. Sit is clamped to its end, while the looping clips wrap around.
    t = t + kDt;
    t = playing == sit ? std::min(t, playing->duration) : std::fmod(t, playing->duration);
    if (fired.contains("end")) endFrames.push_back(f);
    if (f > fadeEnds) {
      SCOPED_TRACE(f);
      expectSampled(playing, t);
    }
    // The automatic fade back to idle starts at the end of the frame that raised "end".
    if (playing == sit && fired.contains("end")) enter(idle, f);
  }
  // Sit is entered before frame 70 and lasts 0.5 s: its end is met in frame 79.
  EXPECT_EQ(endFrames, std::vector<int>{79});
  EXPECT_STREQ(machine->currentState()->name(), "idle");
}

TEST_F(Person, FramesThatStartNoTransitionAllocateNothing) {
  frame();
  ASSERT_TRUE(network->transitionTo("walk"));
  frame();
  // Counting starts once the fade to walk is under way. The 101 frames then take in the end of
  // that fade and, at 5.05 s, five wraps of the one-second clip.
  std::uint64_t before = memtest::mallocCount();
  for (int f = 0; f < 101; ++f) frame();
  EXPECT_EQ(memtest::mallocCount() - before, 0u);
  // Starting a fade freezes a pose, which does allocate.
  ASSERT_TRUE(network->transitionTo("idle"));
  // The difference was still zero before this request, so whatever it shows now comes from
  // starting the fade.
  EXPECT_GT(memtest::mallocCount() - before, 0u);
}

}  // namespace
