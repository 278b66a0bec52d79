#pragma once

#include <cstdint>

namespace nav {

class NavigationData;

// Relocation proves that every reference stays in the image; this walk
// proves what the queries index: counts within capacities, indices within
// the arrays they index, obstacles of the class their list holds, the grid
// and the search records the size of their graphs. It spends one of
// entryBudget per array and per entry it visits, so that arrays shared
// between records cannot make it long: give it a couple per byte of image.
// Null when the data passes, else the failed check.
const char* checkNavigationData(const NavigationData& data, std::uint64_t entryBudget);

}  // namespace nav
