#include "gfx/queue/render_buckets.h"

#include "core/mem/allocation.h"

namespace gfx {

RenderBuckets::RenderBuckets(std::uint32_t capacity) {
  lists_.reserve(2 * kLayerCount);
  for (std::uint32_t i = 0; i < 2 * kLayerCount; ++i) lists_.emplace_back(capacity, mem::getSystemDefaultPool());
}

void RenderBuckets::addMeshItems(std::uint32_t layer, std::span<const game::MeshDrawEntry> entries) {
  if (layer >= kLayerCount) return;
  for (const game::MeshDrawEntry& entry : entries) {
    if (!entry.geometry) continue;
    lists_[2 * layer + (entry.blend > 0 ? 1 : 0)].add(entry.item);
  }
}

void RenderBuckets::clear() {
  for (RenderItemList& list : lists_) list.clear();
}

}  // namespace gfx
