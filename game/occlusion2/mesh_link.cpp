#include "game/occlusion2/mesh_link.h"

namespace game::occlusion2::detail {

namespace {

SceneNodeRuntime* runtimeOf(const RenderNode& node, const std::vector<LinkPair>& pairs) {
  gfx::SceneNode* key = node.item ? node.item->node : nullptr;
  if (!key) return nullptr;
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
  forEachRenderNode(instance, [&](RenderNode& node) {
    if (SceneNodeRuntime* runtime = runtimeOf(node, pairs)) ++runtime->renderNodeCount;
  });
  forEachRenderNode(instance, [&](RenderNode& node) {
    SceneNodeRuntime* runtime = runtimeOf(node, pairs);
    if (!runtime) return;
    if (!runtime->renderNodes) {
      auto* list = new (std::nothrow) RenderNodeList{};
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

void freeNodeRuntime(SceneNodeRuntime* runtime) {
  if (!runtime) return;
  if (runtime->renderNodes) {
    delete[] runtime->renderNodes->nodes;
    delete runtime->renderNodes;
  }
  delete runtime;
}

}  // namespace game::occlusion2::detail
