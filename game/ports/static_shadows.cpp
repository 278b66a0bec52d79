/*
 * Holds a pointer to the installed shadow source and turns a point into one light byte. The
 * point-only overload asks the source for its grid and passes it to the grid overload; a missing
 * source or grid gives full light.
 */
#include "game/ports/static_shadows.h"

namespace game::ports {

namespace {
const StaticShadows* gShadows = nullptr;
constexpr std::uint8_t kLit = 255;
}  // namespace

void installStaticShadows(const StaticShadows* shadows) { gShadows = shadows; }
const StaticShadows* staticShadows() { return gShadows; }

std::uint8_t sampleStaticShadow(const StaticShadowGrid& grid, float x, float z) {
  float spanX = grid.maxX - grid.minX, spanZ = grid.maxZ - grid.minZ;
  // Written as negated comparisons so that a NaN span is turned away along with zero and negative
  // ones.
  if (!grid.cells || !(spanX > 0.0f) || !(spanZ > 0.0f)) return kLit;
  float fc = (x - grid.minX) / spanX * static_cast<float>(grid.width);
  float fr = (z - grid.minZ) / spanZ * static_cast<float>(grid.height);
  // Truncated toward zero; what is negative or past the grid, read unsigned, is outside.
  if (!(fc > -1.0f && fc < static_cast<float>(grid.width)) || !(fr > -1.0f && fr < static_cast<float>(grid.height)))
    return kLit;
  auto column = static_cast<std::uint32_t>(static_cast<std::int64_t>(fc));
  auto row = static_cast<std::uint32_t>(static_cast<std::int64_t>(fr));
  // Rows lie one after another: with width 4, row 2 and column 1 read cell 9. The 64-bit product
  // cannot wrap.
  return grid.cells[static_cast<std::uint64_t>(row) * grid.width + column];
}

std::uint8_t sampleStaticShadow(float x, float z) {
  const StaticShadowGrid* grid = gShadows ? gShadows->grid() : nullptr;
  return grid ? sampleStaticShadow(*grid, x, z) : kLit;
}

}  // namespace game::ports
