/*
 * Keeps the links of a transform tree and brings its world matrices up to date on demand. Changes
 * mark a node stale and flag the ancestors above it; a later update walks down through the flagged
 * branches and recomputes below the stale nodes. A node's world is built from its parent's stored
 * one, so an update should start at the root or under a parent that is already current.
 */
#include "gfx/scene/scene_node.h"

#include "datacompile/type/compiled_type.h"

DATACOMPILE_REGISTER(gfx::SceneNode);

namespace gfx {

namespace {

// Identity rotation with a zero fourth lane throughout: the fourth column is
// never read by the tree and is forced affine where a shader takes it.
constexpr math::Matrix44 kNewNodeMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};

}  // namespace

SceneNode::SceneNode() : world(kNewNodeMatrix), local(kNewNodeMatrix) {}

// newParent must not be null, and must not lie below this node, since no check for a loop is made.
void SceneNode::attachTo(SceneNode* newParent, bool markStale) {
  if (parent) detach();
  parent = newParent;
  previous = newParent->lastChild;
  if (previous) previous->next = this;
  newParent->lastChild = this;
  if (!newParent->firstChild) newParent->firstChild = this;
  if (!markStale) return;
  // Set first so that invalidate always walks up the new ancestors.
  worldValid = 1;
  invalidate();
}

void SceneNode::detach() {
  if (!parent) return;
  // Must come before the unlinking, because it climbs through parent to flag the old ancestors.
  invalidate();
  if (previous) previous->next = next;
  if (next) next->previous = previous;
  if (parent->firstChild == this) parent->firstChild = next;
  if (parent->lastChild == this) parent->lastChild = previous;
  parent = nullptr;
  next = nullptr;
  previous = nullptr;
}

void SceneNode::setLocalMatrix(const math::Matrix44& matrix) {
  invalidate();
  local = matrix;
}

void SceneNode::setLocalMatrixNoInvalidate(const math::Matrix44& matrix) { local = matrix; }

void SceneNode::invalidate() {
  // Relies on the ancestors having been flagged when the node went stale, which is why attachTo
  // raises the flag to 1 before calling here.
  if (worldValid != 1) return;
  worldValid = 0;
  for (SceneNode* up = parent; up && up->subtreeValid != 0; up = up->parent) up->subtreeValid = 0;
}

void SceneNode::computeWorld() {
  if (parent)
    math::Matrix44::multiplyAffine(world, local, parent->world);
  else
    world = local;
}

void SceneNode::forceUpdateSubtree() {
  worldValid = 1;
  // Before the children, which multiply by this matrix.
  computeWorld();
  for (SceneNode* child = firstChild; child; child = child->next) child->forceUpdateSubtree();
  subtreeValid = 1;
}

void SceneNode::updateWorldMatrix() {
  // Everything below builds on this world matrix, so a stale node rebuilds its whole subtree
  // whatever the flags there say.
  if (worldValid == 0) {
    forceUpdateSubtree();
  } else if (subtreeValid == 0) {
    for (SceneNode* child = firstChild; child; child = child->next) child->updateWorldMatrix();
    subtreeValid = 1;
  }
}

void SceneNode::deleteSubtree() {
  SceneNode* child = firstChild;
  while (child) {
    // Read first, since the child is gone after the call.
    SceneNode* following = child->next;
    child->deleteSubtree();
    child = following;
  }
  detach();
  // Fits only nodes made with plain new; copies from createTree go back through destroyTree.
  delete this;
}

}  // namespace gfx
