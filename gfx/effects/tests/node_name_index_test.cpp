/*
 * Tests the name lookup on a hand-built index of seven entries over seven nodes. SetUp points
 * value slot i at node i, so the expected nodes can be read straight off the ranges in the
 * entries. The helper all drains an iterator into a vector, which checks both the nodes found and
 * their order.
 */
#include "gfx/effects/node_name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/scene/scene_node.h"

namespace gfx {
namespace {

class NodeNameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loop variable refers into values_, so its address minus the array's start is the slot
    // number.
    for (SceneNode*& v : values_) v = &nodes_[&v - values_];
    // Sorted as signed bytes: upper case first, "Wheel" twice in a row.
    entries_ = {{"Body", 0, 1},      {"Door", 1, 0},         {"Wheel", 1, 2},        {"Wheel", 3, 1},
                {long_.c_str(), 4, 1}, {tooLong_.c_str(), 5, 1}, {"wheel", 6, 1}};
    index_.valueCount = 7;
    index_.values = values_;
    index_.entryCount = static_cast<std::uint32_t>(entries_.size());
    index_.entries = entries_.data();
  }

  std::vector<SceneNode*> all(NodeNameIterator it) {
    std::vector<SceneNode*> found;
    for (; !it.end; it.next()) found.push_back(it.get());
    return found;
  }

  // One letter and 127 more make exactly kMaxNameLength characters; the next string is one longer.
  // Both are members because the entries keep only pointers to their text.
  std::string long_ = "X" + std::string(127, 'a');
  std::string tooLong_ = "X" + std::string(128, 'b');
  SceneNode nodes_[7];
  SceneNode* values_[7];
  std::vector<NodeNameEntry> entries_;
  NodeNameIndex index_;
};

TEST_F(NodeNameIndexTest, FindsEveryValueOfEqualNamesInEntryOrder) {
  using Finder = NodeNameIterator (NodeNameIndex::*)(const char*) const;
  for (Finder find : {&NodeNameIndex::findAll, &NodeNameIndex::findAllByCopy, &NodeNameIndex::findAllPrefixOrdered}) {
    EXPECT_EQ(all((index_.*find)("Wheel")), (std::vector<SceneNode*>{&nodes_[1], &nodes_[2], &nodes_[3]}));
    EXPECT_EQ(all((index_.*find)("Body")), std::vector<SceneNode*>{&nodes_[0]});
    EXPECT_EQ(all((index_.*find)("wheel")), std::vector<SceneNode*>{&nodes_[6]});
  }
}

TEST_F(NodeNameIndexTest, AbsentNamesEndAtOnce) {
  // "Door" is in the index but has a count of 0, so its iterator ends just as one for a missing
  // name does.
  const struct {
    const char* name;
  } cases[] = {{"WHEEL"}, {"Whee"}, {"Wheels"}, {"A"}, {"zz"}, {""}, {"Door"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(index_.findAll(c.name).end) << c.name;
    EXPECT_TRUE(index_.findAllByCopy(c.name).end) << c.name;
    EXPECT_EQ(index_.findFirst(c.name), nullptr) << c.name;
  }
  EXPECT_TRUE(index_.findAll(nullptr).end);
  EXPECT_TRUE(NodeNameIndex{}.findAll("Wheel").end);
}

TEST_F(NodeNameIndexTest, NamesOfUpTo128CharactersAreFoundByCopy) {
  EXPECT_EQ(index_.findAllByCopy(long_.c_str()).get(), &nodes_[4]);
  EXPECT_TRUE(index_.findAllByCopy(tooLong_.c_str()).end);
  EXPECT_EQ(index_.findAll(tooLong_.c_str()).get(), &nodes_[5]);
}

TEST_F(NodeNameIndexTest, ValuesOutsideTheArrayAreNeverFollowed) {
  // The range now claims values 6 to 10 of an array of seven. Only value 6 is inside, so the walk
  // gives nodes 1 and 2 from the entry before, then node 6, and ends.
  entries_[3] = {"Wheel", 6, 5};
  EXPECT_EQ(all(index_.findAll("Wheel")), (std::vector<SceneNode*>{&nodes_[1], &nodes_[2], &nodes_[6]}));
}

}  // namespace
}  // namespace gfx
