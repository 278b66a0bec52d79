#pragma once

#include <cstdint>
#include <vector>

#include "gfx/queue/render_item_list.h"

namespace gfx {

struct Camera;
class Material;

// Items drawn straight from lists, without a queue: an unsorted main list,
// then buckets each drawn farthest first. Every list has the same room, made
// at construction; full lists drop what is added.
class RenderBucketList {
 public:
  RenderBucketList(std::uint32_t bucketCount, std::uint32_t capacity);

  // Into the bucket when forced or when the item's material blends (bit 0 of
  // its value block's third word), else into the main list. An item meant
  // for a bucket that does not exist is dropped.
  void add(RenderItem* item, std::uint32_t bucket, bool force);
  // The main list in order, then each bucket sorted farthest from the
  // camera first; then every list is emptied.
  void drawAndClear(const Camera& camera);
  void drawAndClearWithMaterial(const Camera& camera, const Material* material);
  void clear();

  static void drawList(const Camera& camera, const RenderItemList& list);
  static void drawListWithMaterial(const Camera& camera, const RenderItemList& list, const Material* material);

  const RenderItemList& mainList() const { return main_; }
  std::uint32_t bucketCount() const { return static_cast<std::uint32_t>(buckets_.size()); }
  const RenderItemList& bucket(std::uint32_t i) const { return buckets_[i]; }

 private:
  void sortBuckets(const Camera& camera);

  RenderItemList main_;
  std::vector<RenderItemList> buckets_;
};

}  // namespace gfx
