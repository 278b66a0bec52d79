/*
 * Checks how createTree copies a loaded node tree into a pool and how destroyTree gives it back. A
 * CreateContext maps each data node to its copy: creation consults it to find a parent's copy, to
 * reuse a child that already has one and to end loops, and destruction consults it to learn which
 * nodes to spare. The counting pool shows how many nodes are live after each step, so a node
 * copied twice or not freed changes the number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "datamng/tests/datamng_fixture.h"
#include "core/mem/pool.h"
#include "datacompile/image/create_context.h"
#include "gfx/scene/scene_node.h"
#include "math/types/matrix44.h"

namespace gfx {
namespace {

math::Matrix44 translation(float x, float y, float z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

bool sameMatrix(const math::Matrix44& a, const math::Matrix44& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Follows firstChild and then next until null, so it gives the children in link order and must
// only be used on a chain that ends.
std::vector<SceneNode*> childrenOf(const SceneNode& n) {
  std::vector<SceneNode*> out;
  for (SceneNode* c = n.firstChild; c; c = c->next) out.push_back(c);
  return out;
}

// A loaded tree as an image holds it: 0 is the top with children 1, 2 and 3;
// 4 and 5 sit under 2. Each node carries its own local and world.
struct DataTree {
  SceneNode nodes[6];

  // Each local and world is distinct per node, so a copy taken from the wrong source shows up. The
  // locals are set and the links made without marking anything stale, which leaves the world
  // values written here in place.
  DataTree() {
    for (int i = 0; i < 6; ++i) {
      nodes[i].setLocalMatrixNoInvalidate(translation(float(i), float(10 + i), float(20 + i)));
      nodes[i].world = translation(float(100 + i), 0, 0);
    }
    for (int i : {1, 2, 3}) nodes[i].attachTo(&nodes[0], false);
    for (int i : {4, 5}) nodes[i].attachTo(&nodes[2], false);
  }
  SceneNode* at(int i) { return &nodes[i]; }
};

// The raw pointer is kept beside the reference so that tests can read the counters. It must be
// declared before poolRef, which is initialised from it.
class SceneNodeTreeTest : public ::testing::Test {
 protected:
  datamngtest::CountingPool* pool = new datamngtest::CountingPool;
  mem::PoolRef poolRef{pool};
  DataTree data;
};

// The pool argument is empty, so the six nodes must come from the context's own pool, both when
// they are made and when they are freed.
TEST_F(SceneNodeTreeTest, CopiesTheTreeIntoTheContextsPoolAndRegistersEveryNode) {
  datacompile::CreateContext context(poolRef);
  SceneNode* top = SceneNode::createTree(data.at(0), mem::PoolRef(), &context);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(pool->live, 6);
  EXPECT_EQ(datacompile::CreateContext::instanceCount(), 6u);
  for (int i = 0; i < 6; ++i) {
    auto* copy = static_cast<SceneNode*>(context.findInstance(data.at(i)));
    ASSERT_NE(copy, nullptr) << i;
    EXPECT_NE(copy, data.at(i));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy) % 16, 0u);
    EXPECT_TRUE(sameMatrix(copy->local, data.at(i)->local)) << i;
    EXPECT_TRUE(sameMatrix(copy->world, data.at(i)->world)) << i;
    EXPECT_EQ(copy->worldValid, 0) << "stale until the first update";
  }
  // Looks copies up by data node, so the link checks compare against the registered copies rather
  // than against what the links themselves say.
  auto copyOf = [&](int i) { return static_cast<SceneNode*>(context.findInstance(data.at(i))); };
  EXPECT_EQ(top->parent, nullptr);
  EXPECT_EQ(childrenOf(*top), (std::vector<SceneNode*>{copyOf(1), copyOf(2), copyOf(3)}));
  EXPECT_EQ(childrenOf(*copyOf(2)), (std::vector<SceneNode*>{copyOf(4), copyOf(5)}));
  EXPECT_EQ(copyOf(5)->previous, copyOf(4));
  EXPECT_EQ(copyOf(2)->lastChild, copyOf(5));

  // The copied world of node 5 starts with x = 105 and is replaced by the sum along 0, 2 and 5: x
  // = 0+2+5 = 7 and z = 20+22+25 = 67.
  top->updateWorldMatrix();
  EXPECT_FLOAT_EQ(copyOf(5)->world.m[3][0], 0.0f + 2.0f + 5.0f);
  EXPECT_FLOAT_EQ(copyOf(5)->world.m[3][2], 20.0f + 22.0f + 25.0f);

  // Must run while the context still exists, since both the pool and the lookup come from it here.
  SceneNode::destroyTree(top, mem::PoolRef(), &context);
  EXPECT_EQ(pool->live, 0);
}

TEST_F(SceneNodeTreeTest, ACopyGoesUnderTheCopyOfItsDataParentAndMarksItsPath) {
  datacompile::CreateContext context(poolRef);
  SceneNode scene;
  SceneNode parentCopy;
  parentCopy.attachTo(&scene, true);
  // Brings the scene's flags to valid first, so the cleared subtreeValid seen later can only come
  // from attaching the new branch.
  scene.updateWorldMatrix();
  // Node 4 of the data sits under 2, so registering parentCopy for 2 is what tells createTree
  // where to hang the copy of 4.
  ASSERT_TRUE(context.registerInstance(data.at(2), &parentCopy));

  SceneNode* branch = SceneNode::createTree(data.at(4), poolRef, &context);
  ASSERT_NE(branch, nullptr);
  EXPECT_EQ(branch->parent, &parentCopy);
  EXPECT_EQ(parentCopy.firstChild, branch);
  EXPECT_EQ(scene.subtreeValid, 0) << "the next update reaches the new node";
  scene.updateWorldMatrix();
  // The scene and parentCopy add no offset, so y is node 4's own 10+4 = 14.
  EXPECT_FLOAT_EQ(branch->world.m[3][1], 14.0f);

  SceneNode::destroyTree(branch, poolRef, &context);
  EXPECT_EQ(parentCopy.firstChild, nullptr);
  EXPECT_EQ(pool->live, 0);
}

// The context already has an instance for node 2, so the copy stops there: that instance takes its
// place between 1 and 3, and data nodes 4 and 5 are not visited.
TEST_F(SceneNodeTreeTest, AChildWithACopyAlreadyIsAttachedNotCopiedAgain) {
  datacompile::CreateContext context(poolRef);
  SceneNode shared;
  ASSERT_TRUE(context.registerInstance(data.at(2), &shared));
  SceneNode* top = SceneNode::createTree(data.at(0), poolRef, &context);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(pool->live, 3) << "0, 1 and 3; 2 and its children come with the shared copy";
  std::vector<SceneNode*> children = childrenOf(*top);
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[1], &shared);

  // Its owner tells the destruction that the node is not the tree's to free.
  ASSERT_TRUE(context.registerInstance(&shared, &shared));
  SceneNode::destroyTree(top, poolRef, &context);
  EXPECT_EQ(pool->live, 0);
  EXPECT_EQ(shared.parent, nullptr) << "kept, but no longer under the freed node";
  EXPECT_EQ(shared.next, nullptr);
}

// With no context the call makes its own on the given pool and drops it before returning, so no
// registration outlives it. The nodes themselves stay until destroyTree.
TEST_F(SceneNodeTreeTest, WithoutAContextATemporaryOneOnThePoolServes) {
  SceneNode* top = SceneNode::createTree(data.at(0), poolRef, nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(pool->live, 6);
  EXPECT_EQ(datacompile::CreateContext::instanceCount(), 0u) << "the temporary context ended";
  EXPECT_EQ(top->parent, nullptr);
  SceneNode::destroyTree(top, poolRef, nullptr);
  EXPECT_EQ(pool->live, 0);
  EXPECT_EQ(pool->frees, 6);
}

// Under kShare no copy is made: the caller receives the loaded node itself, and destroying it
// leaves the tree as it was. Null data gives null.
TEST_F(SceneNodeTreeTest, ASharingContextHandsOutTheLoadedTree) {
  datacompile::CreateContext sharing(poolRef, datacompile::CreateContext::kShare);
  EXPECT_EQ(SceneNode::createTree(data.at(0), poolRef, &sharing), data.at(0));
  SceneNode::destroyTree(data.at(0), poolRef, &sharing);
  EXPECT_EQ(childrenOf(*data.at(0)).size(), 3u) << "nothing freed";
  EXPECT_EQ(pool->live, 0);
  EXPECT_EQ(SceneNode::createTree(nullptr, poolRef, nullptr), nullptr);
}

TEST_F(SceneNodeTreeTest, ChildrenKnownToTheContextSurviveTheDestruction) {
  datacompile::CreateContext context(poolRef);
  SceneNode* top = SceneNode::createTree(data.at(0), poolRef, &context);
  ASSERT_NE(top, nullptr);
  // This is the copy of data node 2, with the copies of 4 and 5 below it. Registering it under its
  // own address keeps all three, so 6 nodes drop to 3.
  SceneNode* kept = childrenOf(*top)[1];
  ASSERT_TRUE(context.registerInstance(kept, kept));
  SceneNode::destroyTree(top, poolRef, &context);
  EXPECT_EQ(pool->live, 3) << "the kept node and its two children";
  EXPECT_EQ(kept->parent, nullptr);
  EXPECT_EQ(childrenOf(*kept).size(), 2u);
  // The registration spares a node only when it is met as a child. Passed in as the top, it is
  // freed with its children although it is still registered.
  SceneNode::destroyTree(kept, poolRef, &context);
  EXPECT_EQ(pool->live, 0);
}

// Links of a damaged image that lead back into the tree end the copy.
TEST_F(SceneNodeTreeTest, ALoopInTheDataLinksEndsTheCopy) {
  struct Case {
    const char* what;
    void (*damage)(DataTree&);
  };
  const Case cases[] = {
      {"a child that is its ancestor", [](DataTree& t) { t.at(5)->firstChild = t.at(0); }},
      {"a child that is the node itself", [](DataTree& t) { t.at(3)->firstChild = t.at(3); }},
      {"siblings in a circle", [](DataTree& t) { t.at(3)->next = t.at(1); }},
  };
  for (const Case& c : cases) {
    // The tree and the context are new in each round, because the next round's nodes may lie at
    // the same addresses and would otherwise be found as already copied.
    DataTree damaged;
    c.damage(damaged);
    datacompile::CreateContext context(poolRef);
    SceneNode* top = SceneNode::createTree(damaged.at(0), poolRef, &context);
    ASSERT_NE(top, nullptr) << c.what;
    EXPECT_EQ(pool->live, 6) << c.what;
    // Each of the six nodes is copied once and the link back is dropped, so the copy is a proper
    // tree and both this update and the destruction come to an end.
    top->updateWorldMatrix();
    SceneNode::destroyTree(top, poolRef, &context);
    EXPECT_EQ(pool->live, 0) << c.what;
  }
}

}  // namespace
}  // namespace gfx
