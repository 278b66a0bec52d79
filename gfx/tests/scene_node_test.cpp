/*
 * Checks that SceneNode keeps world matrices current lazily: an edit marks the node and its path
 * to the root stale, and a later root update writes only the worlds those marks lead to. Most
 * cases start from a Tree whose constructor has already run one update, so the worlds under the
 * root begin valid. An edit is then applied, and either the number of rewritten worlds, the
 * sibling links or the resulting matrices are compared. The flags worldValid and subtreeValid are
 * read, and once written, directly to prove where the upward marking stops.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/scene/scene_node.h"
#include "math/types/matrix44.h"

namespace gfx {
namespace {

// Vectors are rows here, so the offset sits in the fourth row and a child's world is its local
// times its parent's world.
math::Matrix44 translation(float x, float y, float z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// The comparison is of bytes, so 0.0 and -0.0 count as different and no tolerance applies. The
// tests therefore use small whole numbers, whose sums are exact in a float.
bool sameMatrix(const math::Matrix44& a, const math::Matrix44& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Node 0 is the root; 1 sits under it with children 2, 3 and 4; 5 sits under 3.
// Every local is a distinct translation so that a recomputed world never
// equals the sentinel the count writes beforehand.
struct Tree {
  std::vector<std::unique_ptr<SceneNode>> nodes;

  Tree() {
    for (int i = 0; i < 7; ++i) {
      // Each node is its own heap object, so its address stays fixed while the vector grows;
      // parent, child and sibling links are raw pointers to these addresses.
      nodes.push_back(std::make_unique<SceneNode>());
      nodes.back()->setLocalMatrix(translation(float(i + 1), float(2 * i + 1), float(3 * i + 1)));
    }
    // The loop made seven nodes but only 0 to 5 are linked. Node 6 stays loose so that a case can
    // attach it, and until then a root update never reaches it.
    at(1).attachTo(&at(0), true);
    for (int i : {2, 3, 4}) at(i).attachTo(&at(1), true);
    at(5).attachTo(&at(3), true);
    // Leaves the linked nodes valid; without this first update each case would count the initial
    // staleness as well as its own edit.
    at(0).updateWorldMatrix();
  }
  SceneNode& at(int i) { return *nodes[i]; }

  // Runs one root update and counts the nodes whose world was written.
  int countRecomputed() {
    // Every lane is 3, while a real world has zeros in its upper rows or a different offset, so an
    // untouched matrix can be told from a written one.
    math::Matrix44 sentinel;
    for (auto& row : sentinel.m)
      for (float& lane : row) lane = 3.0f;
    // Overwrites the worlds but not the flags, so a valid node keeps the sentinel. The worlds are
    // no longer meaningful afterwards; use this only to count, not before comparing matrices.
    for (auto& n : nodes) n->world = sentinel;
    at(0).updateWorldMatrix();
    int count = 0;
    for (auto& n : nodes) count += sameMatrix(n->world, sentinel) ? 0 : 1;
    return count;
  }
};

// The fourth row of a new node is all zero, including its last lane, unlike the 1 that
// translation() puts there. The alignment check holds the node to a 16-byte boundary.
TEST(SceneNode, ANewNodeHasIdentityRowsWithZeroFourthLanesNoLinksAndNoFlags) {
  SceneNode n;
  const math::Matrix44 expected = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
  EXPECT_TRUE(sameMatrix(n.world, expected));
  EXPECT_TRUE(sameMatrix(n.local, expected));
  EXPECT_EQ(n.parent, nullptr);
  EXPECT_EQ(n.firstChild, nullptr);
  EXPECT_EQ(n.lastChild, nullptr);
  EXPECT_EQ(n.next, nullptr);
  EXPECT_EQ(n.previous, nullptr);
  EXPECT_EQ(n.worldValid, 0);
  EXPECT_EQ(n.subtreeValid, 0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&n) % 16, 0u);
}

// One row of the table: the edit runs on a fresh, fully updated Tree, and recomputed is how many
// worlds the next root update must write.
struct EditCase {
  const char* name;
  std::function<void(Tree&)> edit;
  int recomputed;
};

// The counts follow the tree's shape. Changing node 3 costs 2 (3 and 5), node 1 costs 5 (1 to 5)
// and the root costs 6. Ancestors that are only walked through are not rewritten, so changing 5
// and 2 costs 2 although the walk passes 1 and 3.
TEST(SceneNode, TheLazyUpdateRecomputesOnlyWhatAnEditMadeStale) {
  const EditCase cases[] = {
      {"nothing changed", [](Tree&) {}, 0},
      {"a leaf deep in a branch", [](Tree& t) { t.at(5).setLocalMatrix(translation(9, 9, 9)); }, 1},
      {"an inner node and its subtree", [](Tree& t) { t.at(3).setLocalMatrix(translation(9, 9, 9)); }, 2},
      {"the top node under the root", [](Tree& t) { t.at(1).setLocalMatrix(translation(9, 9, 9)); }, 5},
      {"a local set without invalidating", [](Tree& t) { t.at(2).setLocalMatrixNoInvalidate(translation(9, 9, 9)); },
       0},
      {"attach with mark-stale", [](Tree& t) { t.at(6).attachTo(&t.at(4), true); }, 1},
      {"attach without mark-stale under a valid parent", [](Tree& t) { t.at(6).attachTo(&t.at(4), false); }, 0},
      {"attach without mark-stale, then a sibling changes",
       [](Tree& t) {
         // Attaching without marking leaves node 6 stale but unnoticed, since the path above it
         // still reads valid. The change to node 2 clears that path, the update visits the
         // children of 1, and it finds both 2 and 6.
         t.at(6).attachTo(&t.at(1), false);
         t.at(2).setLocalMatrix(translation(9, 9, 9));
       },
       2},
      {"re-attaching moves the subtree", [](Tree& t) { t.at(3).attachTo(&t.at(2), true); }, 2},
      {"two changes in one branch", [](Tree& t) {
         t.at(5).setLocalMatrix(translation(9, 9, 9));
         t.at(2).setLocalMatrix(translation(8, 8, 8));
       },
       2},
      {"a stale node's local set again",
       [](Tree& t) {
         t.at(5).setLocalMatrix(translation(9, 9, 9));
         t.at(5).setLocalMatrix(translation(8, 8, 8));
       },
       1},
      {"the root itself", [](Tree& t) { t.at(0).setLocalMatrix(translation(9, 9, 9)); }, 6},
      {"detaching the first child", [](Tree& t) { t.at(2).detach(); }, 0},
      {"detaching a middle child with its subtree", [](Tree& t) { t.at(3).detach(); }, 0},
      {"detaching the last child", [](Tree& t) { t.at(4).detach(); }, 0},
      {"detaching the only child", [](Tree& t) { t.at(5).detach(); }, 0},
      {"detaching, then changing a former sibling",
       [](Tree& t) {
         t.at(3).detach();
         t.at(4).setLocalMatrix(translation(9, 9, 9));
       },
       1},
      {"attach with mark-stale under a node that is itself stale",
       [](Tree& t) {
         t.at(4).setLocalMatrix(translation(9, 9, 9));
         t.at(6).attachTo(&t.at(4), true);
       },
       2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    c.edit(tree);
    EXPECT_EQ(tree.countRecomputed(), c.recomputed);
    // A second update with no edit between must write nothing, which shows that the first one
    // restored the flags on everything it reached.
    EXPECT_EQ(tree.countRecomputed(), 0);
  }
}

// Setting a local on a node that is already stale must stop at once, because the first set has
// already cleared the path above it. Setting the parent's mark back by hand makes a second walk
// visible.
TEST(SceneNode, AStaleNodeDoesNotWalkUpAgainAndItsUpdateTakesTheLatestLocal) {
  Tree tree;
  tree.at(5).setLocalMatrix(translation(9, 9, 9));
  EXPECT_EQ(tree.at(3).subtreeValid, 0);
  // Were the walk repeated, it would clear this mark again.
  tree.at(3).subtreeValid = 1;
  tree.at(5).setLocalMatrix(translation(8, 8, 8));
  EXPECT_EQ(tree.at(3).subtreeValid, 1);
  // Updating node 5 alone uses the world its parent holds now, which is still valid from the
  // constructor's update.
  tree.at(5).updateWorldMatrix();
  math::Matrix44 expected;
  math::Matrix44::multiplyAffine(expected, translation(8, 8, 8), tree.at(3).world);
  EXPECT_TRUE(sameMatrix(tree.at(5).world, expected));
}

// Moving 3 under 2 lengthens the path to node 5. The x offsets add up to 1+2+3+4+6 = 16, y to 27
// and z to 38, so a wrong parent or a missed level changes the result.
TEST(SceneNode, WorldIsLocalTimesParentWorldAndARootLevelNodeTakesItsLocal) {
  Tree tree;
  tree.at(3).attachTo(&tree.at(2), true);
  tree.at(0).updateWorldMatrix();
  // Translations add up along the path 0, 1, 2, 3, 5.
  float x = 0, y = 0, z = 0;
  for (int i : {0, 1, 2, 3, 5}) {
    x += float(i + 1);
    y += float(2 * i + 1);
    z += float(3 * i + 1);
  }
  EXPECT_TRUE(sameMatrix(tree.at(5).world, translation(x, y, z)));
  EXPECT_TRUE(sameMatrix(tree.at(0).world, tree.at(0).local));
  EXPECT_EQ(tree.at(0).subtreeValid, 1);
}

// Removes the first, middle and last child in turn, each from a fresh tree. The two survivors must
// become the parent's first and last child and point at each other, with null at both outer ends.
TEST(SceneNode, DetachKeepsTheSiblingChainAndTheParentsEnds) {
  struct Case {
    int detached;
    std::vector<int> remaining;
  };
  for (const Case& c : {Case{2, {3, 4}}, Case{3, {2, 4}}, Case{4, {2, 3}}}) {
    SCOPED_TRACE(c.detached);
    Tree tree;
    SceneNode& gone = tree.at(c.detached);
    gone.detach();
    EXPECT_EQ(gone.parent, nullptr);
    EXPECT_EQ(gone.next, nullptr);
    EXPECT_EQ(gone.previous, nullptr);
    SceneNode& parent = tree.at(1);
    SceneNode& first = tree.at(c.remaining[0]);
    SceneNode& last = tree.at(c.remaining[1]);
    EXPECT_EQ(parent.firstChild, &first);
    EXPECT_EQ(parent.lastChild, &last);
    EXPECT_EQ(first.previous, nullptr);
    EXPECT_EQ(first.next, &last);
    EXPECT_EQ(last.previous, &first);
    EXPECT_EQ(last.next, nullptr);
  }
}

TEST(SceneNode, DetachingTheOnlyChildEmptiesTheParentAndKeepsItsOwnChildren) {
  Tree tree;
  tree.at(3).detach();
  tree.at(5).detach();
  EXPECT_EQ(tree.at(3).firstChild, nullptr);
  EXPECT_EQ(tree.at(3).lastChild, nullptr);

  // Node 1 leaves with 2 and 4 still linked below it, as detaching cuts only the links to the
  // parent and siblings. Detaching a node that has no parent must also be harmless.
  tree.at(1).detach();
  EXPECT_EQ(tree.at(0).firstChild, nullptr);
  EXPECT_EQ(tree.at(1).firstChild, &tree.at(2));
  EXPECT_EQ(tree.at(2).parent, &tree.at(1));
  SceneNode loose;
  loose.detach();
  EXPECT_EQ(loose.parent, nullptr);
}

TEST(SceneNode, ForceUpdateRecomputesEverythingWhateverTheFlags) {
  Tree tree;
  // The locals change without any mark, so a lazy update would skip them all. The forced one must
  // give node 5 four offsets of 1 along 0, 1, 3 and 5, hence (4, 4, 4).
  for (auto& n : tree.nodes) n->setLocalMatrixNoInvalidate(translation(1, 1, 1));
  tree.at(0).forceUpdateSubtree();
  EXPECT_TRUE(sameMatrix(tree.at(5).world, translation(4, 4, 4)));
  for (auto& n : tree.nodes) {
    if (n.get() == &tree.at(6)) continue;
    EXPECT_EQ(n->worldValid, 1);
    EXPECT_EQ(n->subtreeValid, 1);
  }
}

TEST(SceneNode, DeleteSubtreeFreesTheBranchAndUnlinksIt) {
  SceneNode root;
  // The branch is made with new because deleteSubtree takes it over: top, three children and one
  // grandchild. The pointer top must not be used after that call, while root lives on the stack
  // and is only unlinked from.
  SceneNode* top = new SceneNode;
  top->attachTo(&root, true);
  for (int i = 0; i < 3; ++i) (new SceneNode)->attachTo(top, true);
  (new SceneNode)->attachTo(top->firstChild->next, true);
  top->deleteSubtree();
  EXPECT_EQ(root.firstChild, nullptr);
  EXPECT_EQ(root.lastChild, nullptr);
}

}  // namespace
}  // namespace gfx
