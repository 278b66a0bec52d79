#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "game/environment/environment_object.h"
#include "game/environment/scene_instance.h"
#include "game/occlusion2/check.h"

// What linking hangs on occlusion records: the render instance a mesh stands
// for and, for each of its scene nodes found there, the render nodes drawn
// with that node, so that a view switches them without a search. Both
// occlusion systems link their nodes through linkNodes.
namespace game::occlusion2 {

using RenderNode = gfx::SceneInstance::ItemEntry;

struct RenderNodeList {
  std::uint32_t count = 0;
  RenderNode** nodes = nullptr;  // count entries
};

struct SceneNodeRuntime {
  gfx::SceneNode* gfxSceneNode = nullptr;
  RenderNodeList* renderNodes = nullptr;  // null until a render node is found
  std::uint32_t renderNodeCount = 0;      // counted before the list is made
  std::uint32_t filled = 0;
  std::uint8_t flag = 0;
};

struct MeshRuntime {
  gfx::SceneInstance* levelMesh = nullptr;
};

// A loaded mesh description is drawn in place as its own render instance.
inline gfx::SceneInstance* instanceOf(LevelMesh* mesh) { return reinterpret_cast<gfx::SceneInstance*>(mesh); }

// The instance's drawable render nodes whose visible word is set: those of
// the first two item lists into the level mesh's group by their bucket bit,
// the third list's into the separate pair.
void addVisibleItems(const gfx::SceneInstance& instance, const EnvironmentBuckets& buckets);

namespace detail {

struct LinkPair {
  gfx::SceneNode* node;
  SceneNodeRuntime* runtime;
};

// The counting pass, then the filling pass, over every render node of the
// instance's item lists in order: a render node goes to the first pair whose
// node its render item draws with.
void fillRenderNodes(gfx::SceneInstance& instance, const std::vector<LinkPair>& pairs);
void freeNodeRuntime(SceneNodeRuntime* runtime);

}  // namespace detail

// Gives each of the count nodes whose name the instance's node-name index
// knows a runtime with the render nodes of the first node of that name; a
// name the index lacks leaves its node without one. A failed check stops the
// link where it is (what was linked stays) and answers false.
template <typename Node>
bool linkNodes(Node* nodes, std::uint32_t count, const char* Node::*id, SceneNodeRuntime* Node::*runtime,
               gfx::SceneInstance& instance, const char* module) {
  const gfx::NodeNameIndex* finder = instance.index;
  if (!OCCLUSION_CHECK(module, finder != nullptr, "")) return false;
  std::vector<detail::LinkPair> pairs;
  for (std::uint32_t i = 0; i < count; ++i) {
    Node& node = nodes[i];
    if (!OCCLUSION_CHECK(module, node.*id != nullptr, "")) return false;
    gfx::NodeNameIterator match = finder->findAllByCopy(node.*id);
    if (match.end) continue;
    gfx::SceneNode* gfxSceneNode = match.get();
    if (!OCCLUSION_CHECK(module, gfxSceneNode != nullptr, "") ||
        !OCCLUSION_CHECK(module, node.*runtime == nullptr, ""))
      return false;
    SceneNodeRuntime* made = new (std::nothrow) SceneNodeRuntime{};
    if (!OCCLUSION_CHECK(module, made != nullptr, "")) return false;
    made->gfxSceneNode = gfxSceneNode;
    node.*runtime = made;
    pairs.push_back({gfxSceneNode, made});
  }
  detail::fillRenderNodes(instance, pairs);
  return true;
}

// Frees what linkNodes hung on the nodes.
template <typename Node>
void releaseNodes(Node* nodes, std::uint32_t count, SceneNodeRuntime* Node::*runtime) {
  for (std::uint32_t i = 0; i < count; ++i) {
    detail::freeNodeRuntime(nodes[i].*runtime);
    nodes[i].*runtime = nullptr;
  }
}

}  // namespace game::occlusion2
