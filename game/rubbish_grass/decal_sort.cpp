#include "game/rubbish_grass/decal_sort.h"

#include <utility>

namespace game::rubbish_grass {

namespace {

// Hoare partitions around the pivot's key; the smaller side recurses, the
// larger loops, so the depth stays logarithmic.
void sortRange(SortEntry* e, std::int64_t first, std::int64_t last) {
  while (first < last) {
    const float pivot = e[(13 * last + 17 * first) / 30].key;
    std::int64_t i = first, j = last;
    while (i <= j) {
      while (e[i].key > pivot) ++i;
      while (e[j].key < pivot) --j;
      if (i <= j) std::swap(e[i++], e[j--]);
    }
    if (j - first < last - i) {
      sortRange(e, first, j);
      first = i;
    } else {
      sortRange(e, i, last);
      last = j;
    }
  }
}

}  // namespace

void sortLargestFirst(SortEntry* entries, std::uint32_t count) {
  if (count > 1) sortRange(entries, 0, std::int64_t{count} - 1);
}

}  // namespace game::rubbish_grass
