/*
 * Keeps the live rings in a linked list and publishes itself as the water port from construction
 * to destruction. addRing makes and lists rings; updating and clearing go to WaterRing's static
 * methods, which find this list through the singleton.
 */
#include "game/water/water_ring_list.h"

#include <new>

#include "game/water/water_ring.h"

namespace game {

WaterRingList::WaterRingList() : rings_(mem::getSystemDefaultPool()) { ports::installWater(this); }

WaterRingList::~WaterRingList() {
  // Another water may have been installed since; that one stays.
  if (ports::water() == this) ports::installWater(nullptr);
  rings_.releasePool();
}

bool WaterRingList::add(WaterRing* ring) { return ring && rings_.pushBack(ring); }

void WaterRingList::addRing(const EnvironmentEntry& kind, const math::Vector4& position) {
  auto* ring = new (std::nothrow) WaterRing(position, &kind);
  if (ring && !add(ring)) delete ring;
}

void WaterRingList::updateRings() { WaterRing::purgeFinished(); }

void WaterRingList::clearRings() { WaterRing::releaseAll(); }

WaterRing* WaterRingList::at(std::uint32_t index) const {
  auto* node = rings_.head();
  for (; node && index > 0; --index) node = node->next;
  return node ? node->value : nullptr;
}

}  // namespace game
