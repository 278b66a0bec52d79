/*
 * Checks the nodes that combine, filter or replace other nodes by decoding the operations they
 * append to a queue and, for the filter, by executing them into a pose. The Nodes fixture supplies
 * two clips, a queue and a step that clears old results before each evaluation. Match builds on it
 * with clips whose "foot" events recur at different rates, to test how two inputs are kept in step
 * by their events. Input nodes are allocated with new and handed to the node under test; the test
 * deletes them itself only where building that node fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/node/animation_node.h"
#include "anim/node/blend2_match_events_node.h"
#include "anim/node/blend2_node.h"
#include "anim/node/filter_node.h"
#include "anim/node/null_node.h"
#include "anim/node/random_container_node.h"
#include "anim/node/single_frame_node.h"
#include "anim/pose/execute.h"
#include "anim/pose/pose.h"
#include "math/random/random.h"
#include "clip_fixture.h"
#include "network_fixture.h"

namespace {

using anim::Accessor;
using anim::AnimationNode;
using nettest::Op;

struct Nodes : ::testing::Test {
  std::unique_ptr<anim::ClipUniform> clipA{nettest::emptyClip(2.0f)};
  std::unique_ptr<anim::ClipUniform> clipB{nettest::emptyClip(2.0f)};
  anim::OperationQueue queue{2048};
  anim::FiredEvents fired{8};

  // Each call makes a fresh node at speed 1, looping unless told otherwise. The raw pointer is
  // meant to be handed on to a parent node.
  AnimationNode* play(const anim::Clip* clip, anim::EventList* events = nullptr,
                      unsigned int playback = AnimationNode::kLoop) {
    return new AnimationNode(clip, nullptr, nullptr, 0, playback, false, nullptr, 0, 1.0f, false, events);
  }
  // Clearing first matters: both the queue and the fired events would otherwise still hold the
  // previous step's entries.
  std::vector<Op> step(anim::Node& node, float dt) {
    queue.clear();
    fired.clear();
    node.evaluate(&queue, fired, dt);
    return nettest::decode(queue);
  }
};

// Near weight 0 or 1 a plain blend drops the input that hardly counts and needs no blend
// operation. An additive blend at 0.99995 keeps both samples, because there the first input is not
// replaced by the second. In every row both inputs advance and raise their events.
TEST_F(Nodes, Blend2LeavesOutTheInputItsWeightLeavesOutButRunsIt) {
  struct Row {
    float weight;
    std::uint32_t mode;
    std::vector<const anim::Clip*> samples;
    bool blends;
  };
  const Row rows[] = {
      {0.00005f, anim::kBlend, {clipA.get()}, false},
      {0.99995f, anim::kBlend, {clipB.get()}, false},
      {0.99995f, anim::kAdd, {clipA.get(), clipB.get()}, true},
      {0.5f, anim::kSubtract, {clipA.get(), clipB.get()}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.weight);
    anim::Blend2Node blend(play(clipA.get(), nettest::events({{"a", 0.5f, 0.5f}})),
                           play(clipB.get(), nettest::events({{"b", 0.5f, 0.5f}})), Accessor<float>(r.weight), r.mode);
    blend.reset();
    std::vector<Op> ops = step(blend, 0.6f);
    EXPECT_TRUE(fired.contains("a"));
    EXPECT_TRUE(fired.contains("b"));
    // The samples come first and the blend, if there is one, follows them: one operation for a
    // dropped input, three for a full blend.
    ASSERT_EQ(ops.size(), r.samples.size() + (r.blends ? 1 : 0));
    for (std::size_t i = 0; i < r.samples.size(); ++i) EXPECT_EQ(ops[i].clip, r.samples[i]);
    if (r.blends) {
      EXPECT_EQ(ops.back().code, anim::kOpBlend);
      EXPECT_FLOAT_EQ(ops.back().weight, r.weight);
      EXPECT_EQ(ops.back().mode, r.mode);
    }
    // The silent input advanced all the same.
    EXPECT_NEAR(static_cast<AnimationNode*>(blend.input2())->time(), 0.6f, 1e-6f);
  }
}

TEST_F(Nodes, ANullNodeRaisesItsWholeSpanEventsWithoutAQueue) {
  anim::NullNode null("a name far longer than the sixty-three characters that the node has room for in it");
  // The name is cut to 63 characters rather than refused.
  EXPECT_EQ(std::string(null.name()).size(), 63u);
  // Only an event covering the whole span from 0 to 1 is raised; "part", from 0.2 to 0.4, is not,
  // since the node has no time that could pass through it.
  null.setEventList(nettest::events({{"always", 0, 1}, {"part", 0.2f, 0.4f}}));
  null.evaluate(nullptr, fired, 0.1f);
  EXPECT_EQ(fired.count(), 1u);
  EXPECT_TRUE(fired.contains("always"));
  std::vector<Op> ops = step(null, 0.1f);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].code, anim::kOpEmpty);
  // The clone points at the same event list, and destroying it must leave that list working for
  // the source, as the last step shows.
  anim::Node* copy = null.clone(nullptr);
  EXPECT_EQ(static_cast<anim::NullNode*>(copy)->eventList(), null.eventList());
  copy->destroyInContext(nullptr);
  EXPECT_TRUE(step(null, 0.1f).size() == 1 && fired.contains("always"));
}

// A generator state whose next draw gives u on the wanted side of 0.25.
math::Random stateDrawing(bool above) {
  for (std::uint32_t seed = 1;; ++seed) {
    math::Random s{seed, 362436069u, 521288629u, 88675123u};
    // The draw is tried on a copy, so the returned state is still one draw behind and gives the
    // tested u on its next use.
    math::Random probe = s;
    // Scales a 32-bit draw to a fraction of 1 to compare it with the first entry's share.
    float u = static_cast<float>(static_cast<double>(math::Random::next(&probe)) * 0x1p-32);
    if ((u > 0.25f) == above && u != 0.25f) return s;
  }
}

// Weights 1 and 3 are scaled to sum to 1, giving 0.25 and 0.75. A draw above 0.25 therefore falls
// to the second entry and one below it to the first. The choice is made in reset, so the generator
// must be set before each call.
TEST_F(Nodes, ARandomContainerChoosesByProbability) {
  auto* first = new nettest::CountingNode;
  auto* second = new nettest::CountingNode;
  anim::RandomContainerNode::Entry entries[] = {{first, 1}, {second, 3}};
  anim::RandomContainerNode random(entries, 2);
  EXPECT_FLOAT_EQ(random.entry(0).probability, 0.25f);
  EXPECT_FLOAT_EQ(random.entry(1).probability, 0.75f);
  for (bool above : {true, false}) {
    *math::Random::global() = stateDrawing(above);
    random.reset();
    EXPECT_EQ(random.current(), above ? static_cast<anim::Node*>(second) : first);
  }
  // The loop ended by choosing the first entry. The next draw picks the second, so the first one's
  // count must stand still.
  int resetsBefore = first->resets;
  *math::Random::global() = stateDrawing(true);
  random.reset();
  EXPECT_EQ(first->resets, resetsBefore);  // an entry not chosen is not reset
  step(random, 0.1f);
  EXPECT_EQ(second->evaluations, 1);
}

// With both weights at 0 there is no sum to scale by: reset chooses nothing, and evaluation still
// appends one operation so that a pose comes out.
TEST_F(Nodes, ARandomContainerOfNoWeightPushesAnEmptyPose) {
  anim::RandomContainerNode::Entry entries[] = {{new nettest::CountingNode, 0}, {new nettest::CountingNode, 0}};
  anim::RandomContainerNode random(entries, 2);
  random.reset();
  EXPECT_EQ(random.current(), nullptr);
  std::vector<Op> ops = step(random, 0.1f);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].code, anim::kOpEmpty);
}

// The clip animates two bones and one channel. The mask operation follows the sample, and after
// execution all three must be marked as not animated, even though the clip holds data for them.
TEST_F(Nodes, AnAllClearFilterLeavesNothingAnimated) {
  auto* clip = new anim::ClipUniform(2.0f, 2, 1, -1, 2, 1.0f);
  std::unique_ptr<anim::ClipUniform> owned(clip);
  cliptest::rawTrack(clip->tracks[0], 2, 0);
  cliptest::rawTrack(clip->tracks[1], 2, 10);
  clip->channels[0].data = cliptest::floats({1, 2});
  anim::FilterNode filter(play(clip), new anim::FilterData(3));
  std::vector<Op> ops = step(filter, 0.1f);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[1].code, anim::kOpMask);
  anim::Pose out(2, 1);
  std::vector<std::uint8_t> scratch(4096);
  anim::executeOperations(out, queue, scratch.data(), scratch.size());
  EXPECT_TRUE(anim::isMarked(out.bone(0)));
  EXPECT_TRUE(anim::isMarked(out.bone(1)));
  EXPECT_TRUE(anim::isMarked(out.channel(0)));
  anim::Node* copy = filter.clone(nullptr);
  // The mask is shared with the clone, not copied.
  EXPECT_EQ(static_cast<anim::FilterNode*>(copy)->mask(), filter.mask());
  copy->destroyInContext(nullptr);
}

// Half of the 2 s clip is 1.0 s. The step length plays no part, so the operation's step is 0 and
// no event is passed.
TEST_F(Nodes, ASingleFrameShowsItsFractionOfTheClipWhateverTheStep) {
  anim::SingleFrameNode frame(clipA.get(), nullptr, Accessor<float>(0.5f));
  for (float dt : {0.0f, 0.3f, 5.0f}) {
    std::vector<Op> ops = step(frame, dt);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_FLOAT_EQ(ops[0].time, 1.0f);
    EXPECT_EQ(ops[0].step, 0.0f);
    EXPECT_EQ(fired.count(), 0u);
  }
}

// a's event every second over 2 s, b's every half second over 1 s.
struct Match : Nodes {
  // Keeps both inputs in a and b so that tests can read their times after the node has taken them.
  // b's playback is a parameter so that a test can stop it from looping.
  anim::Blend2MatchEventsNode* make(float weight, unsigned int playbackB = AnimationNode::kLoop) {
    a = play(clipA.get());
    b = play(clipB.get(), nullptr, playbackB);
    auto* node = anim::Blend2MatchEventsNode::create(a, b, Accessor<float>(weight), "foot", anim::kBlend);
    return node;
  }
  // The helper first gives each clip a list with one "foot" event, whose single segment is then
  // replaced by two: at 0 and 1 s in a's clip, at 0 and 0.5 s in b's. clipB is replaced by a 1 s
  // clip before its events are set, as a new clip would not have them.
  void SetUp() override {
    clipA->setEventList(nettest::events({{"foot", 0, 0}}));
    anim::TimeSeg aSegs[] = {{0, 0}, {1, 1}};
    const_cast<anim::EventList*>(clipA->eventList())->setEvent(0, "foot", aSegs, 2);
    clipB.reset(nettest::emptyClip(1.0f));
    anim::TimeSeg bSegs[] = {{0, 0}, {0.5f, 0.5f}};
    clipB->setEventList(nettest::events({{"foot", 0, 0}}));
    const_cast<anim::EventList*>(clipB->eventList())->setEvent(0, "foot", bSegs, 2);
  }
  AnimationNode* a = nullptr;
  AnimationNode* b = nullptr;
};

// A cycle is the span from one occurrence to the next, 1 s for a and 0.5 s for b, and the weight
// mixes the two lengths. Each input is then sped up or slowed so that its own span fills the
// common cycle: at weight 1, 0.25 s is half a cycle, which puts a at 0.5 and b at 0.25.
TEST_F(Match, TheWeightBlendsTheCycleAndBothMeetTheirOccurrences) {
  struct Row {
    float weight, dt, timeA, timeB;
  };
  const Row rows[] = {
      {0, 0.25f, 0.25f, 0.125f},  // the cycle lasts 1 s: b at half its rate
      {1, 0.25f, 0.5f, 0.25f},    // the cycle lasts 0.5 s: a at twice its rate
      {0, 1.0f, 1.0f, 0.5f},      // one whole cycle: both at an occurrence
      {0, 2.0f, 0.0f, 0.0f},      // two: both back at the start
  };
  for (const Row& r : rows) {
    // Adds ten times the weight to the step so that the rows get distinct labels: 0.25, 10.25, 1
    // and 2.
    SCOPED_TRACE(r.dt + 10 * r.weight);
    std::unique_ptr<anim::Blend2MatchEventsNode> node(make(r.weight));
    ASSERT_NE(node, nullptr);
    std::vector<Op> ops = step(*node, r.dt);
    EXPECT_NEAR(a->time(), r.timeA, 1e-5f);
    EXPECT_NEAR(b->time(), r.timeB, 1e-5f);
    EXPECT_FALSE(node->done());
    ASSERT_EQ(ops.size(), 1u);
    // At weight 0 or 1 a single sample is left, that of the input with the full weight.
    EXPECT_EQ(ops[0].clip, r.weight == 0 ? clipA.get() : clipB.get());
  }
}

TEST_F(Match, AnInputThatDoesNotLoopEndsTheMatching) {
  std::unique_ptr<anim::Blend2MatchEventsNode> node(make(0.5f, 0));
  ASSERT_NE(node, nullptr);
  // The cycle lasts 0.75 s: b reaches its last occurrence at 0.5 and cannot go on.
  std::vector<Op> ops = step(*node, 0.8f);
  EXPECT_TRUE(node->done());
  // Two samples and a blend: the end of the matching does not stop the pose from being blended.
  ASSERT_EQ(ops.size(), 3u);
  float ta = a->time(), tb = b->time();
  step(*node, 0.1f);
  // Once matching is over both inputs run at their own speed, so a moves by the full 0.1 and b
  // does too until it is held at its 1 s end. Only reset starts the matching again.
  EXPECT_NEAR(a->time(), ta + 0.1f, 1e-5f);
  EXPECT_NEAR(b->time(), std::min(tb + 0.1f, 1.0f), 1e-5f);
  node->reset();
  EXPECT_FALSE(node->done());
}

// At speed 1e30 a cycle lasts about 1e-30 s, so a 1 s step would span far too many to walk one by
// one. The node must give up matching and return.
TEST_F(Match, CyclesTooShortToFollowEndTheMatching) {
  std::unique_ptr<anim::Blend2MatchEventsNode> node(make(0.5f));
  ASSERT_NE(node, nullptr);
  a->speed().set(1e30f);
  b->speed().set(1e30f);
  step(*node, 1.0f);
  EXPECT_TRUE(node->done());
}

TEST_F(Match, AClipWithoutTheEventOrItsOccurrencesBuildsNothing) {
  a = play(clipA.get());
  b = play(clipB.get());
  EXPECT_EQ(anim::Blend2MatchEventsNode::create(a, b, Accessor<float>(0.5f), "hand", anim::kBlend), nullptr);
  // A play range that holds no occurrence of b's event.
  AnimationNode* late = new AnimationNode(clipB.get(), nullptr, Accessor<unsigned int>(AnimationNode::kLoop),
                                          Accessor<float>(1.0f), Accessor<float>(0.6f), Accessor<float>(0.9f), nullptr);
  EXPECT_EQ(anim::Blend2MatchEventsNode::create(a, late, Accessor<float>(0.5f), "foot", anim::kBlend), nullptr);
  // A failed create leaves its inputs with the caller, which is why a could be used for both
  // attempts and all three are deleted here.
  delete a;
  delete b;
  delete late;
}

}  // namespace
