/*
 * Drives state machines step by step and checks the operations they write, the events they raise
 * and the moments at which they change state. The fixture supplies clips, a queue and a machine; a
 * test adds states, links them with transitions and calls step, which evaluates once and decodes
 * the queue. The later tests turn to condition checkers, which decide whether a transition is
 * allowed and are shared by counted references. Nodes, checkers and networks take over much of
 * what is allocated here, so the tests count deletions where ownership matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/network/condition_checker.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/parameters.h"
#include "anim/pose/pose.h"
#include "network_fixture.h"

namespace {

using anim::AnimationNode;
using anim::State;
using anim::StateMachineNode;
using nettest::Op;

struct Machine : ::testing::Test {
  // Declared before the machine and so destroyed after it, because the nodes in its states keep
  // pointers to the clips.
  std::unique_ptr<anim::ClipUniform> clipA{nettest::emptyClip(2.0f)};
  std::unique_ptr<anim::ClipUniform> clipB{nettest::emptyClip(2.0f)};
  std::unique_ptr<anim::ClipUniform> clipC{nettest::emptyClip(2.0f)};
  anim::OperationQueue queue{2048};
  anim::FiredEvents fired{8};
  StateMachineNode machine{10, 1024, 10};

  // The new node is handed to a state, and the tests do not delete it themselves.
  AnimationNode* play(const anim::Clip* clip, anim::EventList* events = nullptr) {
    return new AnimationNode(clip, nullptr, nullptr, 0, AnimationNode::kLoop, false, nullptr, 0, 1.0f, false, events);
  }
  static anim::Transition* link(State* from, State* to, float mix, bool isAuto = false, const char* event = "",
                                const char* condition = nullptr) {
    return State::addTransition(from, event, to, nullptr, 0, mix, false, isAuto, condition);
  }
  // Queue and events are emptied first, so what a test sees comes from this one evaluation.
  std::vector<Op> step(float dt) {
    queue.clear();
    fired.clear();
    machine.evaluate(&queue, fired, dt);
    return nettest::decode(queue);
  }
};

TEST_F(Machine, TheFirstStateIsInitialAndCurrentAndNamesAreUnique) {
  State* a = machine.addState("a", nullptr);
  EXPECT_EQ(machine.initialState(), a);
  EXPECT_EQ(machine.currentState(), a);
  // A name already in use is refused with null, and the list of states stays as it was.
  EXPECT_EQ(machine.addState("a", nullptr), nullptr);
  EXPECT_EQ(machine.states().count(), 1u);
  EXPECT_FALSE(machine.setState("nothing"));
  EXPECT_FALSE(machine.transitionTo("nothing"));
}

TEST_F(Machine, AFadeWritesRisingWeightsThenPlaysTheTargetAlone) {
  State* a = machine.addState("a", play(clipA.get()));
  State* b = machine.addState("b", play(clipB.get()));
  link(a, b, 0.5f);
  step(0.1f);
  ASSERT_TRUE(machine.transitionTo("b"));
  // The target counts as current from the start of the fade, not from its end.
  EXPECT_EQ(machine.currentState(), b);
  // Elapsed time over mix time, advanced before writing: 0.1 / 0.5 = 0.2 in the first step. The
  // step that reaches 1.0 still writes both clips, and only the next one plays the target alone.
  const float weights[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  for (float w : weights) {
    std::vector<Op> ops = step(0.1f);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].clip, clipA.get());
    EXPECT_EQ(ops[1].clip, clipB.get());
    EXPECT_EQ(ops[2].code, anim::kOpBlend);
    EXPECT_NEAR(ops[2].weight, w, 1e-5f);
    EXPECT_EQ(ops[2].mode, anim::kBlend);
  }
  std::vector<Op> alone = step(0.1f);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].clip, clipB.get());
  EXPECT_EQ(machine.records().count(), 0u);
}

// The first fade stops at 0.25 / 0.5 = 0.5 and keeps that weight as a frozen blend of a and b. The
// new fade then lays c over it with 0.1 / 0.5 = 0.2, which makes three clips and two blends.
TEST_F(Machine, AnInterruptedFadeBlendsBothFrozenPosesUnderTheNewTarget) {
  State* a = machine.addState("a", play(clipA.get()));
  State* b = machine.addState("b", play(clipB.get()));
  State* c = machine.addState("c", play(clipC.get()));
  link(a, b, 0.5f);
  link(b, c, 0.5f);
  ASSERT_TRUE(machine.transitionTo("b"));
  step(0.25f);
  ASSERT_TRUE(machine.transitionTo("c"));
  std::vector<Op> ops = step(0.1f);
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].clip, clipA.get());
  EXPECT_EQ(ops[1].clip, clipB.get());
  EXPECT_EQ(ops[2].code, anim::kOpBlend);
  EXPECT_NEAR(ops[2].weight, 0.5f, 1e-6f);
  EXPECT_EQ(ops[3].clip, clipC.get());
  EXPECT_NEAR(ops[4].weight, 0.2f, 1e-6f);
}

TEST_F(Machine, AnAutomaticTransitionWithoutEventFiresAfterTheFirstEvaluation) {
  State* a = machine.addState("a", play(clipA.get()));
  State* b = machine.addState("b", play(clipB.get()));
  link(a, b, 0, true);
  std::vector<Op> ops = step(0.1f);
  // The step still plays a, since the transition is taken only after the state has been evaluated.
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].clip, clipA.get());
  EXPECT_EQ(machine.currentState(), b);
  // b was entered afresh: its clip starts at 0.
  EXPECT_NEAR(step(0.1f)[0].time, 0.1f, 1e-6f);
}

TEST_F(Machine, AnEventArmsItsTransitionForOneEvaluation) {
  State* a = machine.addState("a", play(clipA.get(), nettest::events({{"go", 0.5f, 0.5f}})));
  State* b = machine.addState("b", play(clipB.get()));
  // The steps end at 0.3, 0.6 and 0.9, so the event at 0.5 falls into the second. It arms the
  // transition until the next evaluation, and after the third step the transition is refused
  // again.
  link(a, b, 0, false, "go");
  EXPECT_FALSE(machine.canTransitionTo("b"));
  step(0.3f);
  EXPECT_FALSE(machine.canTransitionTo("b"));
  step(0.3f);
  EXPECT_TRUE(machine.canTransitionTo("b"));
  step(0.3f);
  EXPECT_FALSE(machine.transitionTo("b"));
  EXPECT_EQ(machine.currentState(), a);
}

TEST_F(Machine, AnArmedAutomaticTransitionRaisesTheEndEventsOfTheStateItLeaves) {
  State* a = machine.addState("a", play(clipA.get(), nettest::events({{"go", 0.5f, 0.5f}})));
  // This list belongs to the state and not to its clip. Its event sits at the very end, yet
  // leaving the state raises it long before the clip is over.
  a->setEventList(nettest::events({{"leaving", 1, 1}}));
  State* b = machine.addState("b", play(clipB.get()));
  link(a, b, 0, true, "go");
  step(0.3f);
  EXPECT_EQ(machine.currentState(), a);
  step(0.3f);
  EXPECT_EQ(machine.currentState(), b);
  EXPECT_TRUE(fired.contains("leaving"));
}

TEST_F(Machine, AStateRaisesItsWholeSpanEventsWhileNoFadeRuns) {
  State* a = machine.addState("a", play(clipA.get()));
  // The event spans the state from 0 to 1, so it is raised in each step and not just on entry.
  a->setEventList(nettest::events({{"here", 0, 1}}));
  for (int i = 0; i < 3; ++i) {
    step(0.1f);
    EXPECT_TRUE(fired.contains("here"));
  }
}

TEST_F(Machine, AFadeIntoAStateWithoutNodeWritesZeroIntoItsMixTime) {
  anim::ParameterHolder<float> mixes(1);
  mixes.add("mix", 0.5f);
  State* a = machine.addState("a", play(clipA.get()));
  State* empty = machine.addState("empty", nullptr);
  // A target without a node has nothing to fade to. The holder's 0.5 is overwritten with 0 and the
  // 0.3 passed here is not used, so the transition is immediate.
  anim::Transition* t = State::addTransition(a, "", empty, &mixes, 0, 0.3f, true, false, nullptr);
  EXPECT_EQ(mixes.value(0), 0.0f);
  EXPECT_FALSE(t->isBlending());
  EXPECT_EQ(t->mixTime(), 0.0f);
  // The frozen pose of a is what the empty state plays.
  ASSERT_TRUE(machine.transitionTo("empty"));
  std::vector<Op> ops = step(0.1f);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].clip, clipA.get());
}

TEST_F(Machine, SetStateAndResetDropTheFadeAndRestart) {
  State* a = machine.addState("a", play(clipA.get()));
  State* b = machine.addState("b", play(clipB.get()));
  link(a, b, 0.5f);
  machine.transitionTo("b");
  step(0.1f);
  ASSERT_TRUE(machine.setState("a"));
  EXPECT_EQ(machine.runningTransition(), nullptr);
  EXPECT_EQ(machine.records().count(), 0u);
  std::vector<Op> ops = step(0.1f);
  ASSERT_EQ(ops.size(), 1u);
  // The clip of a starts again from 0, so one step puts it at 0.1.
  EXPECT_NEAR(ops[0].time, 0.1f, 1e-6f);
  machine.setState("b");
  // Goes back to the initial state, although b was set last.
  machine.reset();
  EXPECT_EQ(machine.currentState(), a);
}

// Gives a fixed answer whatever it is asked and counts its deletions in an int that must outlive
// it.
struct Counted : anim::TransitionConditionChecker {
  Counted(bool answer, int* deleted) : answer(answer), deleted(deleted) {}
  ~Counted() override { ++*deleted; }
  bool check(const StateMachineNode&, const anim::Transition&) const override { return answer; }
  bool answer;
  int* deleted;
};

TEST_F(Machine, ListCheckersAgreeAllOrAny) {
  int deleted = 0;
  State* a = machine.addState("a", play(clipA.get()));
  State* b = machine.addState("b", play(clipB.get()));
  link(a, b, 0, false, "", "cond");
  struct Row {
    std::uint32_t mode;
    std::vector<bool> answers;
    bool allowed;
  };
  // With no checkers, kAll allows and kAny refuses. A mode that is neither of the two refuses even
  // when its checker agrees.
  const Row rows[] = {
      {anim::ListConditionChecker::kAll, {}, true},
      {anim::ListConditionChecker::kAny, {}, false},
      {anim::ListConditionChecker::kAll, {true, false}, false},
      {anim::ListConditionChecker::kAll, {true, true}, true},
      {anim::ListConditionChecker::kAny, {false, true}, true},
      {7, {true}, false},
  };
  int made = 0;
  for (const Row& r : rows) {
    auto* list = new anim::ListConditionChecker(r.mode);
    for (bool answer : r.answers) {
      list->add(new Counted(answer, &deleted));
      ++made;
    }
    // Replacing the checker lets go of the previous list, which in turn lets go of its own
    // checkers.
    machine.setConditionChecker(list);
    EXPECT_EQ(machine.canTransitionTo("b"), r.allowed) << r.mode << " " << r.answers.size();
  }
  machine.setConditionChecker(nullptr);
  // The final null releases the last list, so by now the 0 + 0 + 2 + 2 + 2 + 1 = 7 checkers made
  // are gone.
  EXPECT_EQ(deleted, made);
}

TEST_F(Machine, AListHoldsEightCheckersAndRemovingMovesTheLast) {
  // Declared before the list, because checkers still held by it are deleted with it and count up
  // here.
  int deleted = 0;
  anim::ListConditionChecker list(anim::ListConditionChecker::kAll);
  // The list is a local variable, so it gets a reference that is never given back.
  list.addRef();
  Counted* checkers[9];
  for (auto*& c : checkers) {
    c = new Counted(true, &deleted);
    // A reference for the test itself, which keeps the ninth checker alive after the full list has
    // turned it away.
    c->addRef();
    list.add(c);
  }
  EXPECT_EQ(list.count(), 8u);
  list.remove(checkers[0]);
  EXPECT_EQ(list.count(), 7u);
  // Seven checkers are still held by the list and survive this.
  for (Counted* c : checkers) c->release();
  EXPECT_EQ(deleted, 2);  // the ninth and the removed one
}

TEST(ConditionTest, AParameterConditionReadsTheOwnerNetwork) {
  auto* params = new anim::GlobalParameterHolder(4);
  params->unsignedInts()->add("open", 0);
  auto* machine = new StateMachineNode(10, 1024, 10);
  State* a = machine->addState("a", nullptr);
  State* b = machine->addState("b", nullptr);
  State::addTransition(a, "", b, nullptr, 0, 0, false, false, "open");
  // No parameter is called "unknown". Such a condition holds, so this transition stays allowed
  // even with an owner.
  State::addTransition(a, "", a, nullptr, 0, 0, false, false, "unknown");
  machine->setConditionChecker(new anim::ParameterTransitionConditionChecker);
  // Without an owner every condition holds.
  EXPECT_TRUE(machine->canTransitionTo("b"));
  anim::Network network(machine, params);
  // Gives the machine its owner, through which the checker reaches the parameters: "open" is 0 and
  // now blocks the way to b.
  ASSERT_TRUE(network.addStateMachine(machine));
  EXPECT_FALSE(machine->canTransitionTo("b"));
  EXPECT_TRUE(machine->canTransitionTo("a"));
  // Index 0 is "open"; a value other than 0 lets the transition through.
  params->unsignedInts()->set(0, 1);
  EXPECT_TRUE(network.transitionTo("b"));
}

TEST(ConditionTest, OneCheckerHandedToEveryMachineIsFreedOnce) {
  int deleted = 0;
  auto* m1 = new StateMachineNode(10, 1024, 10);
  auto* m2 = new StateMachineNode(10, 1024, 10);
  m1->addState("a", nullptr);
  m2->addState("a", nullptr);
  auto* root = new nettest::PairNode(m1, m2);
  {
    // The inner block ends the network's life before the count is read, so the checker shared by
    // both machines has to be gone by then, and deleted just once.
    anim::Network network(root, nullptr);
    network.addStateMachine(m1);
    network.addStateMachine(m2);
    network.setConditionChecker(new Counted(true, &deleted));
    EXPECT_EQ(m1->conditionChecker(), m2->conditionChecker());
  }
  EXPECT_EQ(deleted, 1);
}

}  // namespace
