/*
 * Collects the visible items of a render instance into bucket lists, and builds and frees the
 * lists that tie a scene node's runtime to its render nodes. Those lists hold addresses inside the
 * instance's layer arrays, so the arrays must stay in place while a runtime is in use.
 */
#include "game/occlusion2/mesh_link.h"

#include "gfx/queue/render_item_list.h"

namespace game::occlusion2 {

void addVisibleItems(const gfx::SceneInstance& instance, const EnvironmentBuckets& buckets) {
  constexpr std::uint32_t kLevelMeshGroup = 1;
  for (std::uint32_t layer = 0; layer < 3; ++layer) {
    // Layers 0 and 1 go to the lists of the level mesh group, layer 2 to the separate ones. The
    // node's masked flag then picks the list, and an item whose list is null is dropped.
    gfx::RenderItemList* const* lists = layer < 2 ? buckets.groups[kLevelMeshGroup] : buckets.separate;
    const auto& nodes = instance.layers[layer];
    for (std::uint32_t i = 0; i < nodes.count; ++i) {
      const RenderNode& node = nodes.nodes[i];
      gfx::RenderItem* item = node.item;
      if (!node.visible || !item || !item->material || !item->entity) continue;
      if (gfx::RenderItemList* list = lists[node.flags & RenderNode::kBucketFlag]) list->add(item);
    }
  }
}

}  // namespace game::occlusion2

namespace game::occlusion2::detail {

namespace {

SceneNodeRuntime* runtimeOf(const RenderNode& node, const std::vector<LinkPair>& pairs) {
  gfx::SceneNode* key = node.item ? node.item->node : nullptr;
  if (!key) return nullptr;
  // If two pairs name the same scene node, the first one takes all its render nodes.
  for (const LinkPair& pair : pairs)
    if (pair.node == key) return pair.runtime;
  return nullptr;
}

template <typename F>
void forEachRenderNode(gfx::SceneInstance& instance, F&& f) {
  for (auto& layer : instance.layers)
    for (std::uint32_t i = 0; i < layer.count; ++i) f(layer.nodes[i]);
}

}  // namespace

void fillRenderNodes(gfx::SceneInstance& instance, const std::vector<LinkPair>& pairs) {
  if (pairs.empty()) return;
  // The first pass only counts, so the second can allocate each entry array once at its full size.
  forEachRenderNode(instance, [&](RenderNode& node) {
    if (SceneNodeRuntime* runtime = runtimeOf(node, pairs)) ++runtime->renderNodeCount;
  });
  forEachRenderNode(instance, [&](RenderNode& node) {
    SceneNodeRuntime* runtime = runtimeOf(node, pairs);
    if (!runtime) return;
    if (!runtime->renderNodes) {
      auto* list = new (std::nothrow) RenderNodeList{};
      // The array starts zeroed. If the allocation fails, the next matching render node tries
      // again, and the entries for those passed over stay null at the end.
      RenderNode** entries = list ? new (std::nothrow) RenderNode*[runtime->renderNodeCount]() : nullptr;
      if (!entries) {
        delete list;
        return;
      }
      *list = {runtime->renderNodeCount, entries};
      runtime->renderNodes = list;
      runtime->filled = 0;
    }
    if (runtime->filled < runtime->renderNodes->count) runtime->renderNodes->nodes[runtime->filled++] = &node;
  });
}

// Frees the list and its entry array but not the render nodes, which belong to the scene instance.
void freeNodeRuntime(SceneNodeRuntime* runtime) {
  if (!runtime) return;
  if (runtime->renderNodes) {
    delete[] runtime->renderNodes->nodes;
    delete runtime->renderNodes;
  }
  delete runtime;
}

}  // namespace game::occlusion2::detail
