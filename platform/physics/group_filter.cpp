/*
 * Keeps a 32 by 32 bit table of which layers may collide, all enabled at first. Each change writes
 * both rows, so a query gets the same answer whichever layer it names first.
 */
#include "platform/physics/group_filter.h"

namespace platform::physics {

namespace {
bool isLayer(int layer) { return layer >= 0 && layer < GroupFilter::kLayerCount; }
}  // namespace

GroupFilter::GroupFilter() {
  for (std::uint32_t& row : table_) row = 0xFFFFFFFFu;
}

cstl::RefPtr<GroupFilter> GroupFilter::create() { return physics::create<GroupFilter>(); }

void GroupFilter::disableCollisionsBetween(int layerA, int layerB) {
  if (!isLayer(layerA) || !isLayer(layerB)) return;
  // Layers 3 and 5 clear bit 5 of row 3 and bit 3 of row 5.
  table_[layerA] &= ~(1u << layerB);
  table_[layerB] &= ~(1u << layerA);
}

void GroupFilter::enableCollisionsBetween(int layerA, int layerB) {
  if (!isLayer(layerA) || !isLayer(layerB)) return;
  table_[layerA] |= 1u << layerB;
  table_[layerB] |= 1u << layerA;
}

}  // namespace platform::physics
