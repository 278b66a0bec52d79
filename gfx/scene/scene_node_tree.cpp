/*
 * Copies a loaded node tree into a pool and frees such copies again. The create context ties the
 * two together: copying registers each data node with its copy, so a node met twice is found
 * instead of copied again, and freeing consults the same registry to spare nodes that belong to
 * others. Copying recurses over the data links, which may be damaged, so each step checks for
 * circles before it follows or attaches anything. A sharing context skips both directions, as the
 * loaded tree itself is in use.
 */
#include <optional>

#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "gfx/scene/scene_node.h"

namespace gfx {

namespace {

// The data nodes above the one being copied, so that links of a damaged
// image that lead back up the tree end the copy instead of looping.
struct DataPath {
  const SceneNode* node;
  const DataPath* up;

  bool holds(const SceneNode* data) const {
    for (const DataPath* p = this; p; p = p->up)
      if (p->node == data) return true;
    return false;
  }
};

// True when attaching candidate below node would close a loop in the run-time tree.
bool isSelfOrAncestor(const SceneNode* candidate, const SceneNode* node) {
  for (const SceneNode* n = node; n; n = n->parent)
    if (n == candidate) return true;
  return false;
}

SceneNode* copyNode(SceneNode* data, SceneNode* runtimeParent, const DataPath* above,
                    datacompile::CreateContext& context) {
  auto* node = new (MEM_NEW_IN(context.pool())) SceneNode();
  if (!node) return nullptr;
  node->world = data->world;
  node->local = data->local;
  // Done before the children are visited, so that links leading back to this data node find its
  // copy. A copy that cannot be registered is freed and counts as not made.
  if (!context.registerInstance(data, node)) {
    mem::deleteFromPool(node, context.pool(), mem::ownCodeAddress());
    return nullptr;
  }
  if (runtimeParent) node->attachTo(runtimeParent, true);
  const DataPath path{data, above};
  for (SceneNode* child = data->firstChild; child; child = child->next) {
    // Example: if A's child B names A as its own child, the path while copying B holds A and the
    // loop ends there.
    if (path.holds(child)) break;
    if (auto* existing = static_cast<SceneNode*>(context.findInstance(child))) {
      // A copy already under this node means the sibling links run in a circle.
      if (existing->parent == node || isSelfOrAncestor(existing, node)) break;
      // Moves the copy here if it hung elsewhere, because attachTo detaches first.
      existing->attachTo(node, true);
    } else {
      // The result is ignored: a child that cannot be made is left out with its branch, and its
      // siblings are still tried.
      copyNode(child, node, &path, context);
    }
  }
  return node;
}

void freeNode(SceneNode* node, datacompile::CreateContext& context) {
  // Registered first, so that nothing reached from here frees it again.
  context.registerInstance(node, node);
  node->detach();
  SceneNode* child = node->firstChild;
  while (child) {
    // Saved now because both detach and freeing lose the link.
    SceneNode* following = child->next;
    if (context.findInstance(child))
      child->detach();
    else
      freeNode(child, context);
    child = following;
  }
  mem::deleteFromPool(node, context.pool(), mem::ownCodeAddress());
}

// The result may refer to fallback, so the caller must keep that alive as long as the reference is
// used.
const mem::PoolRef& poolOrDefault(const mem::PoolRef& pool, mem::PoolRef& fallback) {
  if (pool) return pool;
  fallback = mem::getSystemDefaultPool();
  return fallback;
}

}  // namespace

SceneNode* SceneNode::createTree(SceneNode* data, const mem::PoolRef& pool, datacompile::CreateContext* context) {
  if (!data) return nullptr;
  if (context && context->shares()) return data;
  mem::PoolRef fallback;
  std::optional<datacompile::CreateContext> temporary;
  if (!context) temporary.emplace(poolOrDefault(pool, fallback));
  datacompile::CreateContext& c = context ? *context : *temporary;
  auto* parent = data->parent ? static_cast<SceneNode*>(c.findInstance(data->parent)) : nullptr;
  return copyNode(data, parent, nullptr, c);
}

void SceneNode::destroyTree(SceneNode* node, const mem::PoolRef& pool, datacompile::CreateContext* context) {
  if (!node || (context && context->shares())) return;
  mem::PoolRef fallback;
  std::optional<datacompile::CreateContext> temporary;
  if (!context) temporary.emplace(poolOrDefault(pool, fallback));
  freeNode(node, context ? *context : *temporary);
}

}  // namespace gfx
