/*
 * Registers the grass and rubbish records as compiled-data types and checks that their counts,
 * ranges and links agree. The plain check reads only the grid's own numbers, while the link checks
 * follow stored pointers; the grid's starts with that of its Decals, whose count then bounds each
 * cell's range.
 */
#include "game/rubbish_grass/decal_data.h"

#include <cstring>

#include "datacompile/type/compiled_type.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/material/material.h"

DATACOMPILE_REGISTER(game::rubbish_grass::Decal);
DATACOMPILE_REGISTER(game::rubbish_grass::DecalPrototype);
DATACOMPILE_REGISTER(game::rubbish_grass::Decals);
DATACOMPILE_REGISTER(game::rubbish_grass::DecalsVoxel);
DATACOMPILE_REGISTER(game::rubbish_grass::DecalsVoxels);
DATACOMPILE_REGISTER(game::rubbish_grass::GrassParameters);

namespace game::rubbish_grass {

bool DecalsVoxels::check(const DecalsVoxels& grid) {
  for (float s : grid.cellSize)
    if (!std::isfinite(s)) return false;
  // Each partial product is checked before the next factor, so none overflows.
  std::uint64_t cells = std::uint64_t{grid.counts[0]} * grid.counts[1];
  if (cells > grid.cellCount) return false;
  // The first product is at most cellCount here, so this one fits 64 bits. Counts 4, 3 and 2 need
  // 24 cells.
  return cells * grid.counts[2] <= grid.cellCount;
}

bool Decals::checkLinks(const Decals& decals) {
  return (decals.prototypeCount == 0 || datacompile::storedTarget(decals.prototypes)) &&
         (decals.decalCount == 0 || datacompile::storedTarget(decals.decals));
}

bool DecalsVoxels::checkLinks(const DecalsVoxels& grid) {
  const std::byte* cells = datacompile::storedTarget(grid.cells);
  if (!Decals::checkLinks(grid.decals) || (grid.cellCount > 0 && !cells)) return false;
  for (std::uint32_t i = 0; i < grid.cellCount; ++i) {
    const std::byte* cell = cells + std::uint64_t{i} * sizeof(DecalsVoxel);
    // Added in 64 bits, so a large first cannot wrap round to a small end.
    std::uint64_t end = std::uint64_t{datacompile::storedField(cell, &DecalsVoxel::first)} +
                        datacompile::storedField(cell, &DecalsVoxel::count);
    if (end > grid.decals.decalCount) return false;
  }
  return true;
}

}  // namespace game::rubbish_grass
