/*
 * Checks how loaded node and material sequences become instances, how a pose is written into the
 * nodes of a sequence, and how clip names are matched to sequence names. Creating a binding copies
 * the entries but keeps their name pointers; whether nodes are cloned, looked up or shared depends
 * on the context passed in. What was created is handed back through the matching destroy or
 * release call, with the same context where there was one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/ext/sequences.h"
#include "anim/pose/pose.h"
#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "gfx/material/material.h"
#include "gfx/scene/scene_node.h"

namespace {

using anim::ext::MaterialAttributeSequence;
using anim::ext::SceneNodeSequence;

// A loaded-looking tree: a root with two children, named in a sequence.
struct NodeData : ::testing::Test {
  NodeData() {
    left.attachTo(&root, false);
    right.attachTo(&root, false);
    entries[0] = {names[0], &root};
    entries[1] = {names[1], &left};
    entries[2] = {names[2], nullptr};
    sequence.entries = entries;
    sequence.count = 3;
  }
  // The nodes are members of the fixture and not pool allocations, so the children are unlinked
  // while the three nodes still exist.
  ~NodeData() override {
    left.detach();
    right.detach();
  }
  gfx::SceneNode root, left, right;
  // The third name belongs to an entry without a node, which covers the null case; the node right,
  // in turn, has no entry.
  char names[3][8] = {"root", "left", "none"};
  SceneNodeSequence::Entry entries[3];
  SceneNodeSequence sequence;
};

TEST_F(NodeData, ACopyWithoutAContextHasTreesOfItsOwnAndFreesThem) {
  SceneNodeSequence* copy = anim::ext::createSequenceBinding(&sequence, nullptr);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->count, 3u);
  // Both sides are char pointers, so this compares addresses: the copy borrows the names, and the
  // loaded sequence must outlive it.
  EXPECT_EQ(copy->entries[0].name, names[0]);
  ASSERT_NE(copy->entries[0].node, nullptr);
  EXPECT_NE(copy->entries[0].node, &root);
  EXPECT_EQ(copy->entries[2].node, nullptr);
  anim::ext::destroySequence(copy, nullptr);  // the leak check sees what is left
}

TEST_F(NodeData, ACopyUsesTheInstanceNodesAndDestroyingItKeepsThem) {
  datacompile::CreateContext context(mem::getSystemDefaultPool());
  gfx::SceneNode* instance = gfx::SceneNode::createTree(&root, context.pool(), &context);
  ASSERT_NE(instance, nullptr);
  // The instance's own nodes are known to the context under their addresses.
  context.registerInstance(instance, instance);
  // createTree has recorded in the context which copy belongs to which loaded node, so the copy is
  // found by the address of its source.
  gfx::SceneNode* instanceLeft = static_cast<gfx::SceneNode*>(context.findInstance(&left));
  context.registerInstance(instanceLeft, instanceLeft);

  // The tree has to be instantiated before this call, so that the entries resolve to its nodes
  // instead of getting new ones.
  SceneNodeSequence* copy = anim::ext::createSequenceBinding(&sequence, &context);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->entries[0].node, instance);
  EXPECT_EQ(copy->entries[1].node, instanceLeft);
  // A second request for the same sequence in this context returns the first copy, which is why it
  // is destroyed only once.
  EXPECT_EQ(anim::ext::createSequenceBinding(&sequence, &context), copy);
  anim::ext::destroySequence(copy, &context);
  EXPECT_EQ(instanceLeft->parent, instance);
  EXPECT_EQ(instance->firstChild, instanceLeft);
  gfx::SceneNode::destroyTree(instance, context.pool(), nullptr);
  // The context's table still named the left node as met, so the tree let it go
  // instead of freeing it.
  gfx::SceneNode::destroyTree(instanceLeft, context.pool(), nullptr);
}

TEST_F(NodeData, ASharingContextHandsOutTheLoadedSequence) {
  datacompile::CreateContext context(mem::getSystemDefaultPool(), datacompile::CreateContext::kShare);
  // The result is the loaded sequence itself and not a copy, so there is nothing to destroy.
  EXPECT_EQ(anim::ext::createSequenceBinding(&sequence, &context), &sequence);
}

TEST_F(NodeData, APoseSetsTheLocalMatricesOfItsBonesOnly) {
  // One bone against three entries: bones and entries are paired by index, so only the root is
  // written and left must keep its matrix.
  anim::Pose pose(1, 0);
  *pose.bone(0) = {{1, 2, 3, 0}, {0.70710678f, 0, 0, 0.70710678f}, {2, 2, 2, 2}};
  math::Matrix44 before = left.local;
  anim::ext::applyPose(sequence, pose);
  // A quarter turn about z, scaled by 2, moved to (1, 2, 3): x goes to y.
  EXPECT_NEAR(root.local.m[0][1], 2, 1e-5f);
  // A row holds the image of one axis: x goes to (0, 2, 0) and y to (-2, 0, 0), with the
  // translation in row 3.
  EXPECT_NEAR(root.local.m[0][0], 0, 1e-5f);
  EXPECT_NEAR(root.local.m[1][0], -2, 1e-5f);
  EXPECT_NEAR(root.local.m[2][2], 2, 1e-5f);
  EXPECT_EQ(root.local.m[3][2], 3);
  EXPECT_EQ(root.local.m[3][3], 1);
  EXPECT_EQ(std::memcmp(&left.local, &before, sizeof before), 0);

  // Bones marked as not animated are passed over, so the root keeps the translation from the pose
  // before.
  anim::Pose marked(2, 0);
  marked.fillNotAnimated();
  anim::ext::applyPose(sequence, marked);
  EXPECT_EQ(root.local.m[3][2], 3);
}

// A name table over its own vector. Copying a Names would leave the new table pointing into the
// old vector.
struct Names {
  explicit Names(std::initializer_list<const char*> names) {
    for (const char* n : names) entries.push_back({const_cast<char*>(n)});
    // Taken after the last push_back, since growing the vector can move its storage.
    table.entries = entries.data();
    table.count = static_cast<std::uint32_t>(entries.size());
  }
  std::vector<anim::NameTable::Entry> entries;
  anim::NameTable table;
};

TEST_F(NodeData, MappingsByNameAndTheIdentity) {
  char glow[] = "glow";
  MaterialAttributeSequence::Entry attribute{glow, nullptr, 0, 0, 0};
  MaterialAttributeSequence attributes{&attribute, 1};
  Names same({"root", "left", "none"}), channels({"glow"});
  // Equal names in equal order need no table, and null stands for that identity.
  EXPECT_EQ(anim::ext::buildNodeMapping(&same.table, &channels.table, &sequence, &attributes), nullptr);

  Names more({"root", "left", "none", "extra"});
  anim::NodeMapping* mapping = anim::ext::buildNodeMapping(&more.table, &channels.table, &sequence, &attributes);
  ASSERT_NE(mapping, nullptr);
  anim::ext::releaseNodeMapping(mapping);

  Names shuffled({"Left", "none", "root"});
  mapping = anim::ext::buildNodeMapping(&shuffled.table, nullptr, &sequence, &attributes);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->boneCount, 3u);
  EXPECT_EQ(mapping->channelCount, 1u);
  // Three bones, then one channel. "root" is third in the clip, "left" does not match "Left"
  // because case counts, "none" is second, and the channel has no name table to be found in.
  const std::int32_t expected[] = {2, -1, 1, -1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mapping->table[i], expected[i]) << i;
  anim::ext::releaseNodeMapping(mapping);
}

TEST(MaterialSequenceTest, TheCopyClonesMaterialsAndCopiesTheAttributeWords) {
  gfx::Material loaded(nullptr);
  char name[] = "glow";
  MaterialAttributeSequence::Entry entry{name, &loaded, 3, 4, 0x12345678};
  MaterialAttributeSequence sequence{&entry, 1};
  datacompile::CreateContext context(mem::getSystemDefaultPool());
  MaterialAttributeSequence* copy = anim::ext::createSequenceBinding(&sequence, &context);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->entries[0].material, nullptr);
  // The material is cloned, while the name pointer and the three values behind it are carried over
  // as they are.
  EXPECT_NE(copy->entries[0].material, &loaded);
  EXPECT_EQ(copy->entries[0].name, name);
  EXPECT_EQ(copy->entries[0].first, 3);
  EXPECT_EQ(copy->entries[0].second, 4);
  EXPECT_EQ(copy->entries[0].place, 0x12345678u);
  anim::ext::destroySequence(copy, &context);
}

}  // namespace
