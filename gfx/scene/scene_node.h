#pragma once

#include <cstdint>

#include "math/types/matrix44.h"

namespace gfx {

// A transform node of the renderer's tree. World matrices are brought up to
// date lazily: world-valid says this node's world is local x parent world,
// subtree-valid says nothing below it is stale, so one update from the root
// walks only the branches that changed. Only the xyz lanes of each row count.
// Nodes do not own their children; whoever made them unlinks and frees them.
struct alignas(16) SceneNode {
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

 private:
  void computeWorld();
};

}  // namespace gfx
