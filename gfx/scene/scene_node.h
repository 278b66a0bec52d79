#pragma once

#include <cstdint>

#include "math/types/field_traits.h"
#include "math/types/matrix44.h"

namespace datacompile {
class CreateContext;
}
namespace mem {
class PoolRef;
}

namespace gfx {

// A transform node of the renderer's tree. World matrices are brought up to
// date lazily: world-valid says this node's world is local x parent world,
// subtree-valid says nothing below it is stale, so one update from the root
// walks only the branches that changed. Only the xyz lanes of each row count.
// Nodes do not own their children; whoever made them unlinks and frees them.
// In compiled data the same record with its five links relocated.
struct alignas(16) SceneNode {
  static constexpr const char* kRttiName = "gfx::SceneNode";
  template <typename F>
  static void fields(F& f) {
    f(&SceneNode::world, &SceneNode::local, &SceneNode::next, &SceneNode::previous, &SceneNode::firstChild,
      &SceneNode::lastChild, &SceneNode::parent, &SceneNode::worldValid, &SceneNode::subtreeValid, &SceneNode::unused);
  }

  math::Matrix44 world;
  math::Matrix44 local;
  SceneNode* next = nullptr;
  SceneNode* previous = nullptr;
  SceneNode* firstChild = nullptr;
  SceneNode* lastChild = nullptr;
  SceneNode* parent = nullptr;
  std::uint16_t worldValid = 0;
  std::uint16_t subtreeValid = 0;
  std::uint8_t unused[8] = {};

  SceneNode();

  // Appends the node as the parent's last child, detaching it first. With
  // markStale the node is marked stale and its new ancestors walked.
  void attachTo(SceneNode* newParent, bool markStale);
  // Leaves the children attached to this node.
  void detach();
  void setLocalMatrix(const math::Matrix44& matrix);
  void setLocalMatrixNoInvalidate(const math::Matrix44& matrix);
  // Marks the node stale and its ancestors' subtrees, stopping at the first
  // ancestor already marked.
  void invalidate();
  void updateWorldMatrix();
  // Recomputes this node and every descendant whatever the flags say.
  void forceUpdateSubtree();
  // Detaches and deletes this node and all below it.
  void deleteSubtree();

  // The run-time copy of a loaded tree: every node from the context's pool
  // with the data node's matrices and no flags, registered for its data node.
  // The copy goes under the run-time copy of the data node's parent when
  // there is one; data children that have copies already are attached, the
  // others copied. A sharing context hands out the loaded tree itself; with
  // no context a temporary one on pool serves. Null when the top node cannot
  // be made.
  static SceneNode* createTree(SceneNode* data, const mem::PoolRef& pool, datacompile::CreateContext* context);
  // Detaches and frees a tree that createTree made, into the context's pool.
  // Children the context knows are only detached: they belong to others.
  static void destroyTree(SceneNode* node, const mem::PoolRef& pool, datacompile::CreateContext* context);

 private:
  void computeWorld();
};

}  // namespace gfx
