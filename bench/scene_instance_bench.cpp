// Scene instances of a 200-node description: created and destroyed through
// the creation context (its one table, searched from the start for every
// lookup) beside the same copy made with a std::unordered_map for a table.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "core/mem/allocation.h"
#include "game/environment/scene_instance.h"
#include "tools/levelc/mesh_builder.h"

namespace {

constexpr int kNodes = 200;

math::Matrix44 at(float x) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 0}}}; }

// A chain of nodes in groups of ten, an item on each node in list 0 and again
// in list 1 for every other one.
struct Description {
  levelc::MeshBuilder builder{"bench"};
  game::LevelMesh* mesh;
  Description() {
    gfx::SceneNode* root = builder.addNode("n0", at(0));
    gfx::SceneNode* parent = root;
    for (int i = 1; i < kNodes; ++i) {
      gfx::SceneNode* node = builder.addNode("n" + std::to_string(i), at(1));
      builder.setParent(node, i % 10 ? parent : root);
      parent = node;
    }
    for (int i = 0; i < kNodes; ++i) {
      gfx::SceneNode* node = builder.findNode("n" + std::to_string(i));
      gfx::RenderItemData* item = builder.addItem(node, math::AABB{{-1, -1, -1, 0}, {1, 1, 1, 0}});
      builder.addToLayer(0, item);
      if (i % 2 == 0) builder.addToLayer(1, item);
    }
    mesh = builder.finish();
  }
};

const Description& description() {
  static Description d;
  return d;
}

void BM_InstanceThroughTheCreationContext(benchmark::State& state) {
  const game::LevelMesh* mesh = description().mesh;
  mem::PoolRef pool = mem::getSystemDefaultPool();
  for (auto _ : state) {
    gfx::SceneInstance* instance = gfx::SceneInstance::create(mesh, pool, nullptr);
    benchmark::DoNotOptimize(instance);
    gfx::SceneInstance::destroy(instance, pool, nullptr);
  }
}
BENCHMARK(BM_InstanceThroughTheCreationContext)->Unit(benchmark::kMicrosecond);

// The same objects copied with a hash table: nodes, their links, the items
// (one copy for an item in two lists) and the index values.
using Table = std::unordered_map<const void*, void*>;

gfx::SceneNode* copyTree(gfx::SceneNode* data, gfx::SceneNode* parent, Table& table) {
  auto* node = new gfx::SceneNode();
  node->world = data->world;
  node->local = data->local;
  table.emplace(data, node);
  if (parent) node->attachTo(parent, true);
  for (gfx::SceneNode* child = data->firstChild; child; child = child->next) {
    auto found = table.find(child);
    if (found != table.end())
      static_cast<gfx::SceneNode*>(found->second)->attachTo(node, true);
    else
      copyTree(child, node, table);
  }
  return node;
}

void freeTree(gfx::SceneNode* node) {
  while (gfx::SceneNode* child = node->firstChild) freeTree(child);
  node->detach();
  delete node;
}

void BM_InstanceThroughAHashTable(benchmark::State& state) {
  const game::LevelMesh* mesh = description().mesh;
  for (auto _ : state) {
    Table table;
    gfx::SceneNode* root = copyTree(mesh->root, nullptr, table);
    std::vector<gfx::RenderItem*> items;
    std::vector<gfx::SceneInstance::ItemEntry> entries[game::LevelMesh::kLayerCount];
    for (std::uint32_t l = 0; l < game::LevelMesh::kLayerCount; ++l) {
      for (std::uint32_t i = 0; i < mesh->layers[l].count; ++i) {
        const game::RenderNode& from = mesh->layers[l].nodes[i];
        gfx::SceneInstance::ItemEntry& e = entries[l].emplace_back();
        auto found = table.find(from.item);
        if (found == table.end()) {
          auto* item = new gfx::RenderItem();
          item->node = static_cast<gfx::SceneNode*>(table.at(from.item->node));
          item->bounds = from.item->bounds;
          table.emplace(from.item, item);
          items.push_back(item);
          e.item = item;
        } else {
          e.item = static_cast<gfx::RenderItem*>(found->second);
        }
      }
    }
    std::vector<gfx::SceneNode*> values;
    for (std::uint32_t i = 0; i < mesh->index->valueCount; ++i)
      values.push_back(static_cast<gfx::SceneNode*>(table.at(mesh->index->values[i])));
    benchmark::DoNotOptimize(values.data());
    for (gfx::RenderItem* item : items) delete item;
    freeTree(root);
  }
}
BENCHMARK(BM_InstanceThroughAHashTable)->Unit(benchmark::kMicrosecond);

}  // namespace
