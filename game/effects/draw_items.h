#pragma once

#include <cstdint>

#include "game/environment/scene_instance.h"
#include "gfx/queue/render_buckets.h"

namespace game::effects {

// An effect instance draws the items of its first two lists: the entry's
// render item, the item's entity as its geometry, and the entry's blended
// flag as its blend value.
inline constexpr std::uint32_t kDrawLists = 2;

template <typename F>
void forEachDrawItem(gfx::SceneInstance& instance, F&& f) {
  for (std::uint32_t l = 0; l < kDrawLists; ++l)
    for (std::uint32_t i = 0; i < instance.layers[l].count; ++i) f(instance.layers[l].nodes[i]);
}

inline game::MeshDrawEntry drawEntryOf(const gfx::SceneInstance::ItemEntry& entry) {
  const bool blended = (entry.flags & gfx::SceneInstance::ItemEntry::kBlendedFlag) != 0;
  return {entry.item, entry.item ? entry.item->entity : nullptr, blended ? 1 : 0};
}

// Every draw item of the instance to the layer's lists of the buckets.
inline void addDrawItems(gfx::SceneInstance& instance, gfx::RenderBuckets& buckets, std::uint32_t layer) {
  forEachDrawItem(instance, [&](const gfx::SceneInstance::ItemEntry& entry) {
    const game::MeshDrawEntry one[] = {drawEntryOf(entry)};
    buckets.addMeshItems(layer, one);
  });
}

}  // namespace game::effects
