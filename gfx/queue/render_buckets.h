#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/queue/render_item_list.h"

namespace gfx {
struct RenderItem;
}

namespace game {

// What the renderer reads of an entry of a game mesh's draw list.
struct MeshDrawEntry {
  gfx::RenderItem* item;
  const void* geometry;  // null: nothing to draw
  std::int32_t blend;    // positive: blended
};

}  // namespace game

namespace gfx {

// The frame renderer's buckets: per layer an opaque and a blended list.
class RenderBuckets {
 public:
  static constexpr std::uint32_t kLayerCount = 7;

  explicit RenderBuckets(std::uint32_t capacity);

  // Appends the item of every entry that has geometry to the layer's opaque
  // or blended list; full lists drop, a layer that does not exist takes nothing.
  void addMeshItems(std::uint32_t layer, std::span<const game::MeshDrawEntry> entries);
  void clear();

  // List 2 x layer is the opaque one, 2 x layer + 1 the blended one.
  RenderItemList& list(std::uint32_t index) { return lists_[index]; }
  const RenderItemList& opaque(std::uint32_t layer) const { return lists_[2 * layer]; }
  const RenderItemList& blended(std::uint32_t layer) const { return lists_[2 * layer + 1]; }

 private:
  std::vector<RenderItemList> lists_;
};

}  // namespace gfx
