/*
 * Checks how an AnimationNode moves its time, raises events and appends its sample operation, and
 * what its clones share or copy. The fixture's step clears the queue and the fired events,
 * evaluates the node once and decodes the queue, so each check sees the results of a single step.
 * The clone tests at the end do without the fixture and count destructions or follow a bound
 * parameter holder instead.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/mem/allocation.h"

#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/parameters.h"
#include "network_fixture.h"

namespace {

using anim::Accessor;
using anim::AnimationNode;

struct ClipNode : ::testing::Test {
  // Two seconds long; the times expected below wrap, clamp or start from this length.
  std::unique_ptr<anim::ClipUniform> clip{nettest::emptyClip(2.0f)};
  anim::OperationQueue queue{2048};
  anim::FiredEvents fired{8};

  AnimationNode make(unsigned int playback, anim::EventList* events = nullptr) {
    return AnimationNode(clip.get(), nullptr, nullptr, 0, playback, false, nullptr, 0, 1.0f, false, events);
  }
  nettest::Op step(AnimationNode& node, float dt) {
    queue.clear();
    fired.clear();
    node.evaluate(&queue, fired, dt);
    std::vector<nettest::Op> ops = nettest::decode(queue);
    // A node given a queue must append exactly one operation. The fallback on the next line keeps
    // a failure here from reading an empty vector.
    EXPECT_EQ(ops.size(), 1u);
    return ops.empty() ? nettest::Op{} : ops[0];
  }
};

// 1.9 + 0.2 passes the 2 s end and wraps to 0.1, yet the operation's step stays 0.2 rather than
// the 0.1 left after the wrap.
TEST_F(ClipNode, ALoopWrapsAndSamplesTheWrappedTimeWithTheWholeStep) {
  AnimationNode node = make(AnimationNode::kLoop);
  node.setTime(1.9f);
  nettest::Op op = step(node, 0.2f);
  EXPECT_NEAR(node.time(), 0.1f, 1e-5f);
  EXPECT_EQ(op.code, anim::kOpSampleUniform);
  EXPECT_NEAR(op.time, 0.1f, 1e-5f);
  EXPECT_NEAR(op.step, 0.2f, 1e-6f);
}

TEST_F(ClipNode, BackwardsStartsAtTheEndAndStepsDown) {
  AnimationNode node = make(AnimationNode::kBackwards);
  EXPECT_EQ(node.time(), 2.0f);
  nettest::Op op = step(node, 0.5f);
  EXPECT_FLOAT_EQ(node.time(), 1.5f);
  EXPECT_FLOAT_EQ(op.time, 1.5f);
  EXPECT_FLOAT_EQ(op.step, -0.5f);
}

// A playback value of 0 does not loop. The first step to 1.95 passes "before" at 1.9; the next
// would reach 2.05 and is held at 2, where "end" must fire again on every further step.
TEST_F(ClipNode, OnceClampsAtTheEndAndRaisesAnEndEventEveryStepThere) {
  AnimationNode node = make(0, nettest::events({{"end", 2, 2}, {"before", 1.9f, 1.9f}}));
  step(node, 1.95f);
  EXPECT_TRUE(fired.contains("before"));
  EXPECT_FALSE(fired.contains("end"));
  for (int i = 0; i < 3; ++i) {
    nettest::Op op = step(node, 0.1f);
    EXPECT_TRUE(fired.contains("end")) << i;
    EXPECT_FALSE(fired.contains("before")) << i;
    EXPECT_FLOAT_EQ(op.time, 2.0f);
  }
}

// The range 0.5 to 1.5 lasts 1 s, so the second half-second step reaches its end. The event
// belongs at 1.5, not at the clip's end at 2.
TEST_F(ClipNode, AnEndEventSitsAtTheRangeEnd) {
  Accessor<unsigned int> once(0u);
  Accessor<float> speed(1.0f), start(0.5f), end(1.5f);
  AnimationNode node(clip.get(), nullptr, once, speed, start, end, nullptr);
  node.addEndEvent();
  step(node, 0.5f);
  EXPECT_FALSE(fired.contains("end"));
  nettest::Op op = step(node, 0.5f);
  EXPECT_TRUE(fired.contains("end"));
  EXPECT_FLOAT_EQ(op.time, 1.5f);
}

TEST_F(ClipNode, SpeedBoundToZeroFreezesTheNode) {
  anim::ParameterHolder<float> speeds(1);
  speeds.add("speed", 1.0f);
  AnimationNode node(clip.get(), nullptr, nullptr, 0, AnimationNode::kLoop, false, &speeds, 0, 1.0f, true,
                     nettest::events({{"p", 0.5f, 0.5f}}));
  nettest::Op before = step(node, 0.3f);
  // The node reads its speed through the holder at each step, so the change reaches it without a
  // call on the node. Had it kept speed 1, the next step would go from 0.3 to 0.7 and raise "p" at
  // 0.5.
  speeds.set(0, 0.0f);
  for (int i = 0; i < 3; ++i) {
    nettest::Op op = step(node, 0.4f);
    EXPECT_EQ(fired.count(), 0u);
    EXPECT_EQ(op.time, before.time);
    EXPECT_EQ(op.step, 0.0f);
  }
}

TEST_F(ClipNode, ALoopOfNoLengthStaysAtItsStart) {
  Accessor<unsigned int> loop(AnimationNode::kLoop);
  Accessor<float> speed(1.0f), start(1.0f), end(1.0f);
  AnimationNode node(clip.get(), nullptr, loop, speed, start, end, nettest::events({{"p", 1, 1}}));
  nettest::Op op = step(node, 0.5f);
  // The node's time counts from the start of its range while the operation holds clip time: 0 here
  // is 1.0 in the clip. A range of zero length must not be wrapped by its length.
  EXPECT_EQ(node.time(), 0.0f);
  EXPECT_EQ(op.time, 1.0f);
  EXPECT_EQ(fired.count(), 0u);
}

TEST_F(ClipNode, AWithoutQueueAdvancesAndRaisesButAppendsNothing) {
  AnimationNode node = make(0, nettest::events({{"p", 0.5f, 0.5f}}));
  node.evaluate(nullptr, fired, 1.0f);
  EXPECT_TRUE(fired.contains("p"));
  EXPECT_EQ(node.time(), 1.0f);
  EXPECT_EQ(queue.used(), 0u);
}

TEST_F(ClipNode, ACloneSharesTheEventsAndNeverFreesThem) {
  AnimationNode node = make(0, nettest::events({{"p", 0.5f, 0.5f}}));
  anim::Node* copy = node.clone(nullptr);
  ASSERT_NE(copy, nullptr);
  auto* c = static_cast<AnimationNode*>(copy);
  EXPECT_EQ(c->eventList(), node.eventList());
  EXPECT_EQ(c->typeName(), node.typeName());
  // Destroying the copy must leave the list usable, which the step on the source then shows by
  // raising "p" from it.
  copy->destroyInContext(nullptr);
  step(node, 1.0f);
  EXPECT_TRUE(fired.contains("p"));
  // Even a plain delete of a clone leaves the shared list alone.
  delete node.clone(nullptr);
  // Reads through the shared list after the delete, so a list freed with the clone can show up
  // here.
  EXPECT_NE(node.eventList()->event(0)->name, nullptr);
}

// Both slots hold the same node, so the clone must keep that identity instead of making two
// copies. The count is read while the source is still alive, so the one destruction is the copy's.
TEST(CloneTest, ANodeReachedTwiceIsCopiedOnceAndDestroyedOnce) {
  int destroyed = 0;
  auto* shared = new nettest::CountingNode(&destroyed);
  nettest::PairNode source(shared, shared);
  anim::Node* copy = source.clone(nullptr);
  ASSERT_NE(copy, nullptr);
  auto* pair = static_cast<nettest::PairNode*>(copy);
  EXPECT_NE(pair->first, shared);
  EXPECT_EQ(pair->first, pair->second);
  copy->destroyInContext(nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST(CloneTest, BoundSettingsFollowTheCopiedHolder) {
  auto clip = std::unique_ptr<anim::ClipUniform>(nettest::emptyClip(2.0f));
  anim::ParameterHolder<float> speeds(1);
  speeds.add("speed", 2.0f);
  AnimationNode node(clip.get(), nullptr, nullptr, 0, 0, false, &speeds, 0, 1.0f, true, nullptr);
  datacompile::CreateContext context(mem::getSystemDefaultPool());
  auto* copy = static_cast<AnimationNode*>(node.clone(&context));
  ASSERT_TRUE(copy->speed().bound());
  EXPECT_NE(copy->speed().holder(), &speeds);
  EXPECT_EQ(copy->speed().value(), 2.0f);
  // Fetched before the copy is destroyed, since the accessor goes with it. The copied holder is
  // not freed by the node, so the test deletes it.
  anim::ParameterHolder<float>* holderCopy = copy->speed().holder();
  copy->destroyInContext(&context);
  delete holderCopy;
}

}  // namespace
