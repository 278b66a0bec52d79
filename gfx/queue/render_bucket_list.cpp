/*
 * Collects item pointers for one round of drawing and draws them directly. add() sends opaque
 * items to the main list and forced or blending ones to a numbered bucket; a draw call runs
 * through the main list, sorts the buckets against the camera, draws them in index order and
 * empties everything. The lists hold pointers only, so an item must stay alive from add() until
 * that draw or clear().
 */
#include "gfx/queue/render_bucket_list.h"

#include <algorithm>
#include <cstring>

#include "core/mem/allocation.h"
#include "gfx/material/material.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_item.h"

namespace gfx {

namespace {

// The pass-0 state record's third word is the blend word.
constexpr std::uint32_t kBlendWordOffset = 8;

// The blend word fills bytes 8 to 11, so a value block shorter than 12 bytes, like a null
// material, counts as not blending. The copy through memcpy makes no demand on the alignment of
// the block.
bool blends(const Material* material) {
  if (!material || material->getValueSize() < kBlendWordOffset + 4) return false;
  std::uint32_t word;
  std::memcpy(&word, material->getValues() + kBlendWordOffset, sizeof word);
  return word & 1;
}

// Squared distance orders items just as distance does, without a root. An item without a node is
// measured from the world origin: with the camera at (3, 4, 0) it gets 9 + 16 = 25.
float squaredDistance(const RenderItem* item, const Camera& camera) {
  float x = -camera.position.x, y = -camera.position.y, z = -camera.position.z;
  if (item->node) {
    x += item->node->world.m[3][0];
    y += item->node->world.m[3][1];
    z += item->node->world.m[3][2];
  }
  return x * x + y * y + z * z;
}

}  // namespace

RenderBucketList::RenderBucketList(std::uint32_t bucketCount, std::uint32_t capacity)
    : main_(capacity, mem::getSystemDefaultPool()) {
  buckets_.reserve(bucketCount);
  for (std::uint32_t i = 0; i < bucketCount; ++i) buckets_.emplace_back(capacity, mem::getSystemDefaultPool());
}

void RenderBucketList::add(RenderItem* item, std::uint32_t bucket, bool force) {
  if (!item) return;
  if (!force && !blends(item->material)) {
    main_.add(item);
    return;
  }
  if (bucket < buckets_.size()) buckets_[bucket].add(item);
}

void RenderBucketList::sortBuckets(const Camera& camera) {
  for (RenderItemList& list : buckets_) {
    std::sort(list.items(), list.items() + list.count(), [&camera](const RenderItem* a, const RenderItem* b) {
      // A strict comparison, as std::sort requires; items at equal distance may come out in either
      // order.
      return squaredDistance(a, camera) > squaredDistance(b, camera);
    });
  }
}

void RenderBucketList::drawAndClear(const Camera& camera) {
  drawList(camera, main_);
  sortBuckets(camera);
  for (const RenderItemList& list : buckets_) drawList(camera, list);
  clear();
}

void RenderBucketList::drawAndClearWithMaterial(const Camera& camera, const Material* material) {
  drawListWithMaterial(camera, main_, material);
  sortBuckets(camera);
  for (const RenderItemList& list : buckets_) drawListWithMaterial(camera, list, material);
  clear();
}

void RenderBucketList::clear() {
  main_.clear();
  for (RenderItemList& list : buckets_) list.clear();
}

void RenderBucketList::drawList(const Camera& camera, const RenderItemList& list) {
  // The pointers are called unchecked. add() keeps nulls out of this class's own lists, and a list
  // passed in from outside must hold none either.
  for (std::uint32_t i = 0; i < list.count(); ++i) list[i]->render(camera);
}

void RenderBucketList::drawListWithMaterial(const Camera& camera, const RenderItemList& list,
                                            const Material* material) {
  for (std::uint32_t i = 0; i < list.count(); ++i) list[i]->renderWithMaterial(camera, material);
}

}  // namespace gfx
