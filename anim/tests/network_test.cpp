/*
 * Checks how a network drives a node tree: time given to advance() adds up until evaluate() passes
 * it to the root, and requests by state name go to the state machines the network lists. Listing
 * is separate from the tree, so a machine can be part of the tree and still be passed over by such
 * requests. The tests build trees with new and hand over the root, which the network frees
 * together with the nodes below it. CountingNode supplies the observations: resets, the last time
 * step, and a shared count of destroyed nodes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/event/listener_registry.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/parameters.h"
#include "anim/pose/pose.h"
#include "network_fixture.h"

namespace {

using anim::Network;
using anim::StateMachineNode;
using nettest::CountingNode;

struct Net : ::testing::Test {
  anim::Pose pose{2, 0};
  anim::FiredEvents fired{8};
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(4096);
  void evaluate(Network& n) {
    fired.clear();
    n.evaluate(pose, fired, scratch.data(), scratch.size());
  }
  // A machine with states "idle" and "walk", idle -> walk allowed when open.
  static StateMachineNode* machine(bool open, int* destroyed = nullptr) {
    auto* m = new StateMachineNode(10, 1024, 10);
    // The state added first is the current one, so the machine starts in "idle". Whoever takes the
    // machine must pass it on to a network or an outer state, which then frees it.
    anim::State* idle = m->addState("idle", new CountingNode(destroyed));
    anim::State* walk = m->addState("walk", new CountingNode(destroyed));
    if (open) anim::State::addTransition(idle, "", walk, nullptr, 0, 0, false, false, nullptr);
    return m;
  }
};

TEST_F(Net, ANewNetworkResetsItsRootOnceAndHandsOnItsTimeOnce) {
  auto* root = new CountingNode;
  Network n(root, nullptr);
  EXPECT_EQ(n.time(), 0.0f);
  EXPECT_EQ(n.speed(), 1.0f);
  EXPECT_EQ(root->resets, 1);
  // Two advances before one evaluate reach the root as a single step, 0.5 + 0.5 = 1.0. That
  // evaluate uses the time up, so the next one hands on 0.
  n.advance(0.5f);
  n.advance(0.5f);
  evaluate(n);
  EXPECT_EQ(root->lastDt, 1.0f);
  evaluate(n);
  EXPECT_EQ(root->lastDt, 0.0f);
  // Speed scales the time that is added: 0.25 * 2 = 0.5.
  n.setSpeed(2.0f);
  n.advance(0.25f);
  evaluate(n);
  EXPECT_EQ(root->lastDt, 0.5f);
  // The root's empty pose reaches the output.
  EXPECT_TRUE(anim::isMarked(pose.bone(0)));
}

TEST_F(Net, WithoutMachinesNothingTransitions) {
  Network n(new CountingNode, nullptr);
  EXPECT_FALSE(n.transitionTo("walk"));
  n.setState("walk");
}

TEST_F(Net, TransitionToIsAllOrNothing) {
  StateMachineNode* open = machine(true);
  StateMachineNode* closed = machine(false);
  Network n(new nettest::PairNode(open, closed), nullptr);
  ASSERT_TRUE(n.addStateMachine(open));
  ASSERT_TRUE(n.addStateMachine(closed));
  // The closed machine has no transition to "walk", so the request fails and the open one stays
  // put too, although it could have moved.
  EXPECT_FALSE(n.transitionTo("walk"));
  EXPECT_STREQ(open->currentState()->name(), "idle");
  EXPECT_STREQ(closed->currentState()->name(), "idle");
  // setState needs no transition, so it moves both machines.
  n.setState("walk");
  EXPECT_STREQ(open->currentState()->name(), "walk");
  EXPECT_STREQ(closed->currentState()->name(), "walk");
  n.setState("idle");
  n.removeStateMachine(closed);
  EXPECT_TRUE(n.transitionTo("walk"));
  EXPECT_STREQ(open->currentState()->name(), "walk");
  EXPECT_STREQ(closed->currentState()->name(), "idle");
}

TEST_F(Net, AMachineIsListedOnceAndByOneNetwork) {
  StateMachineNode* m = machine(true);
  Network a(m, nullptr);
  Network b(new CountingNode, nullptr);
  EXPECT_TRUE(a.addStateMachine(m));
  EXPECT_FALSE(a.addStateMachine(m));
  EXPECT_FALSE(b.addStateMachine(m));
  EXPECT_EQ(a.stateMachines().count(), 1u);
  EXPECT_EQ(b.stateMachines().count(), 0u);
  // Removing from a network that does not list it changes nothing.
  b.removeStateMachine(m);
  EXPECT_EQ(a.stateMachines().count(), 1u);
  a.removeStateMachine(m);
  EXPECT_EQ(a.stateMachines().count(), 0u);
  // Removal leaves the owner set, so the machine cannot be listed again, even by a, and setState
  // no longer reaches it.
  EXPECT_EQ(m->owner(), &a);
  EXPECT_FALSE(a.addStateMachine(m));
  a.setState("walk");
  EXPECT_STREQ(m->currentState()->name(), "idle");
}

TEST_F(Net, SwapExchangesEverythingButSpeed) {
  StateMachineNode* m = machine(true);
  auto* params = new anim::GlobalParameterHolder(1);
  Network a(m, params);
  a.addStateMachine(m);
  // At speed 1 this leaves 0.3 pending. The swap must carry it to b as it is, without b's speed of
  // 3 rescaling it.
  a.advance(0.3f);
  struct Quiet : anim::EventListener {
    void onEvent(const anim::Event&, Phase) override {}
  } quiet;
  a.addListener(&quiet, "x");
  const anim::ListenerRegistry* registry = a.listenerRegistry();
  auto* other = new CountingNode;
  Network b(other, nullptr);
  b.setSpeed(3.0f);
  a.swap(b);
  EXPECT_EQ(a.root(), other);
  EXPECT_EQ(b.root(), m);
  EXPECT_EQ(b.time(), 0.3f);
  EXPECT_EQ(a.time(), 0.0f);
  EXPECT_EQ(b.parameters(), params);
  EXPECT_EQ(a.parameters(), nullptr);
  EXPECT_EQ(b.listenerRegistry(), registry);
  EXPECT_EQ(a.listenerRegistry(), nullptr);
  EXPECT_EQ(b.stateMachines().head(), m);
  // The machine's back pointer has to follow the list it is on, or m would still name a as its
  // owner.
  EXPECT_EQ(m->owner(), &b);
  EXPECT_EQ(a.speed(), 1.0f);
  EXPECT_EQ(b.speed(), 3.0f);
  b.swap(b);
  EXPECT_EQ(b.root(), m);
}

TEST_F(Net, DestructionFreesEveryNodeOnce) {
  int destroyed = 0;
  {
    StateMachineNode* m = machine(true, &destroyed);
    auto* outer = new StateMachineNode(10, 1024, 10);
    outer->addState("inner", m);
    outer->addState("leaf", new CountingNode(&destroyed));
    Network n(outer, new anim::GlobalParameterHolder(2));
    // Both machines are now reachable twice, through the tree and through the list; freeing by
    // both routes would count the inner nodes more than once.
    n.addStateMachine(outer);
    n.addStateMachine(m);
    struct Quiet : anim::EventListener {
      void onEvent(const anim::Event&, Phase) override {}
    } quiet;
    n.addListener(&quiet, nullptr);
  }
  // The three are the inner machine's two state nodes and the outer leaf; the machines themselves
  // do not report to the counter.
  EXPECT_EQ(destroyed, 3);
}

TEST_F(Net, ACopiedNetworkListsItsCopiedMachinesAndIsDestroyedOnce) {
  int destroyed = 0;
  StateMachineNode* m = machine(true, &destroyed);
  auto* params = new anim::GlobalParameterHolder(2);
  params->floats()->add("mix", 0.25f);
  Network n(m, params);
  n.addStateMachine(m);
  Network* copy = n.clone(nullptr);
  ASSERT_NE(copy, nullptr);
  auto* cm = static_cast<StateMachineNode*>(copy->root());
  EXPECT_NE(cm, m);
  // The copy's list has to hold the cloned machine, not m, or a request made to the copy would
  // move the original.
  EXPECT_EQ(copy->stateMachines().head(), cm);
  EXPECT_EQ(cm->owner(), copy);
  EXPECT_NE(copy->parameters(), params);
  EXPECT_EQ(copy->parameters()->floats()->find("mix"), 0u);
  EXPECT_TRUE(copy->transitionTo("walk"));
  EXPECT_STREQ(m->currentState()->name(), "idle");
  copy->destroyInContext(nullptr);
  // Cloned nodes report to the same counter. The copy's two are gone, while n keeps its own two
  // until the scope ends.
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
