/*
 * Checks the named parameters a network exposes, the settings that read them, and the walk over a
 * node tree. A ParameterHolder keeps entries in the order they were added, up to a fixed capacity,
 * and is searched by name or read by index. An Accessor is either a constant or a link to one
 * holder entry, read afresh at each value() call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/parameters.h"
#include "network_fixture.h"

namespace {

using anim::Accessor;
using anim::ParameterHolder;

TEST(ParameterHolderTest, AddsUpToItsCapacity) {
  ParameterHolder<float> h(2);
  EXPECT_TRUE(h.add("a", 1));
  EXPECT_TRUE(h.add("b", 2));
  EXPECT_FALSE(h.add("c", 3));
  EXPECT_EQ(h.count(), 2u);
  EXPECT_EQ(h.find("c"), ParameterHolder<float>::kNotFound);
}

TEST(ParameterHolderTest, FindsExactNamesOnly) {
  ParameterHolder<unsigned int> h(4);
  EXPECT_EQ(h.find("speed"), ParameterHolder<unsigned int>::kNotFound);
  h.add("Speed", 7);
  EXPECT_EQ(h.find("speed"), ParameterHolder<unsigned int>::kNotFound);
  EXPECT_EQ(h.find("Speed"), 0u);
  unsigned int v = 0;
  EXPECT_TRUE(h.get("Speed", v));
  EXPECT_EQ(v, 7u);
  // One entry is present, so index 1 is out of range although the capacity is 4.
  EXPECT_FALSE(h.get(1, v));
  EXPECT_FALSE(h.addIfAbsent("Speed", 9));
  EXPECT_TRUE(h.addIfAbsent("other", 9));
  EXPECT_EQ(h.count(), 2u);
}

TEST(ParameterHolderTest, CompactKeepsTheEntriesInOrder) {
  ParameterHolder<anim::StringWrapper> h(100);
  h.add("one", anim::StringWrapper("1"));
  h.add("two", anim::StringWrapper("2"));
  h.add("three", anim::StringWrapper("3"));
  // Capacity shrinks from 100 to the 3 entries in use, which leaves no room for a later add.
  h.compact();
  EXPECT_EQ(h.capacity(), 3u);
  ASSERT_EQ(h.count(), 3u);
  const char* names[] = {"one", "two", "three"};
  const char* values[] = {"1", "2", "3"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(h.name(i), names[i]);
    EXPECT_STREQ(h.value(i).c_str(), values[i]);
  }
  EXPECT_FALSE(h.add("four", anim::StringWrapper("4")));
}

TEST(AccessorTest, ReadsItsDefaultOrTheLiveParameter) {
  ParameterHolder<float> h(4);
  h.add("a", 1.5f);
  h.add("b", 2.5f);
  Accessor<float> constant(3.0f);
  EXPECT_EQ(constant.value(), 3.0f);
  // The default of 9 is ignored while the link holds; a later set() on the holder shows through
  // without rebinding.
  Accessor<float> bound(&h, 1, 9.0f, true);
  EXPECT_EQ(bound.value(), 2.5f);
  h.set(1, 4.0f);
  EXPECT_EQ(bound.value(), 4.0f);
  // An index the holder does not have leaves the setting constant.
  Accessor<float> beyond(&h, 2, 9.0f, true);
  EXPECT_FALSE(beyond.bound());
  EXPECT_EQ(beyond.value(), 9.0f);
}

// Records which nodes a walk met, by the order they were made in.
struct Names : anim::NodeVisitor {
  // The evaluation count serves as an identity tag, since nothing is evaluated here. The cast
  // holds because the leaves of this tree are all CountingNodes.
  void visitNode(anim::Node* n) override { seen.push_back(static_cast<nettest::CountingNode*>(n)->evaluations); }
  void visitStateMachine(anim::StateMachineNode*) override { seen.push_back(-1); }
  std::vector<int> seen;
};

TEST(VisitChildrenTest, WalksDirectPreAndPostOrder) {
  // A machine of two states: the first plays a machine over one leaf, the second a leaf.
  auto* outer = new anim::StateMachineNode(10, 1024, 10);
  auto* inner = new anim::StateMachineNode(10, 1024, 10);
  auto* leaf1 = new nettest::CountingNode;
  auto* leaf2 = new nettest::CountingNode;
  leaf1->evaluations = 1;
  leaf2->evaluations = 2;
  inner->addState("x", leaf1);
  outer->addState("first", inner);
  outer->addState("second", leaf2);
  // By order value: 0 meets direct children, 1 a parent before its children, 2 children before
  // their parent, and 3 is no known order and meets nothing. The outer machine itself is not
  // reported.
  const std::vector<int> expected[] = {{-1, 2}, {-1, 1, 2}, {1, -1, 2}, {}};
  for (std::uint32_t order = 0; order < 4; ++order) {
    Names v;
    outer->visitChildren(v, order);
    EXPECT_EQ(v.seen, expected[order]) << order;
  }
  delete outer;
}

}  // namespace
