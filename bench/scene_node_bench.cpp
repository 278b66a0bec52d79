#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "gfx/scene/scene_node.h"

// One frame of a 10k-node scene with 1 % of its nodes moved: the lazy update
// from the root beside recomputing the whole tree, over the same edits.
namespace {

// Root, 100 objects of 9 parts with 10 leaves each: 10 001 nodes, four levels
// as the game's data keeps them.
constexpr int kObjects = 100;
constexpr int kParts = 9;
constexpr int kLeaves = 10;
constexpr int kNodes = 1 + kObjects * (1 + kParts * (1 + kLeaves));
constexpr int kChangedPerFrame = kNodes / 100;
constexpr int kFrames = 64;

math::Matrix44 translation(float x, float y, float z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

struct Scene {
  std::vector<gfx::SceneNode> nodes;
  // kFrames rows of kChangedPerFrame node indices, the root never among them.
  std::vector<int> changes;

  Scene() : nodes(kNodes) {
    int next = 1;
    for (int o = 0; o < kObjects; ++o) {
      gfx::SceneNode& object = nodes[next++];
      object.attachTo(&nodes[0], true);
      for (int p = 0; p < kParts; ++p) {
        gfx::SceneNode& part = nodes[next++];
        part.attachTo(&object, true);
        for (int l = 0; l < kLeaves; ++l) nodes[next++].attachTo(&part, true);
      }
    }
    std::mt19937 rng(43);
    std::uniform_int_distribution<int> pick(1, kNodes - 1);
    for (int i = 0; i < kFrames * kChangedPerFrame; ++i) changes.push_back(pick(rng));
    nodes[0].updateWorldMatrix();
  }

  void moveNodes(int frame) {
    const int* row = &changes[static_cast<std::size_t>(frame % kFrames) * kChangedPerFrame];
    float offset = static_cast<float>(frame & 7);
    for (int i = 0; i < kChangedPerFrame; ++i) nodes[row[i]].setLocalMatrix(translation(offset, 1, 2));
  }
};

void BM_LazyUpdate(benchmark::State& state) {
  Scene scene;
  int frame = 0;
  for (auto _ : state) {
    scene.moveNodes(frame++);
    scene.nodes[0].updateWorldMatrix();
    benchmark::ClobberMemory();
  }
  state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_LazyUpdate)->Unit(benchmark::kMicrosecond);

void BM_ForceUpdateWholeTree(benchmark::State& state) {
  Scene scene;
  int frame = 0;
  for (auto _ : state) {
    scene.moveNodes(frame++);
    scene.nodes[0].forceUpdateSubtree();
    benchmark::ClobberMemory();
  }
  state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_ForceUpdateWholeTree)->Unit(benchmark::kMicrosecond);

}  // namespace
