#pragma once

#include <memory>
#include <string>

#include "tools/levelc/mesh_builder.h"

namespace gametest {

inline math::Matrix44 at(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 0}}}; }

// A three-level tree root > arm > hook with a render item in two lists (on
// the arm, handed the hook by its second entry), one of its own on the root,
// the hook twice in the index (under "hook" and "tip") and an aim constraint.
struct CraneMesh {
  std::unique_ptr<levelc::MeshBuilder> builder;
  gfx::SceneNode *root, *arm, *hook, *tip;
  gfx::RenderItemData *shared, *own;

  explicit CraneMesh(const std::string& name = "crane") : builder(std::make_unique<levelc::MeshBuilder>(name)) {
    root = builder->addNode("root", at(0, 0, 0));
    arm = builder->addNode("arm", at(0, 10, 0));
    hook = builder->addNode("hook", at(0, 0, 8));
    tip = builder->addNode("tip", at(0, 0, 0));
    builder->setParent(arm, root);
    builder->setParent(hook, arm);
    builder->setParent(tip, hook);
    shared = builder->addItem(arm, math::AABB{{-1, -1, -1, 0}, {1, 1, 1, 0}});
    own = builder->addItem(root, math::AABB{{-2, 0, -2, 0}, {2, 1, 2, 0}});
    builder->addToLayer(0, shared);
    builder->addToLayer(3, shared, hook, 1);
    builder->addToLayer(0, own);
    builder->addExtraItem(own);
    builder->addConstraint(levelc::ConstraintKind::kAim, root, hook);
  }
};

}  // namespace gametest
