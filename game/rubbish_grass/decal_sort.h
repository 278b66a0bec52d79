#pragma once

#include <cstdint>

namespace game::rubbish_grass {

// A decal waiting to be drawn, with its depth key.
struct SortEntry {
  std::uint32_t decal;
  float key;
};

// Largest key first, by quicksort with its pivot at (13 * last + 17 * first)
// / 30: the order of equal keys follows from that pivot, so equal scenes
// always draw in the same order.
void sortLargestFirst(SortEntry* entries, std::uint32_t count);

}  // namespace game::rubbish_grass
