#pragma once

#include <cstdint>

namespace game::ports {

// A level's static shadow grid: a light byte per cell (255 fully lit), rows
// along z, columns along x, over the given range.
struct StaticShadowGrid {
  const std::uint8_t* cells;
  std::uint32_t width;   // columns
  std::uint32_t height;  // rows
  float minX, minZ, maxX, maxZ;
};

// The static-shadow importer, built above the props, installs it; without
// it, or while it has no grid, every point is fully lit.
class StaticShadows {
 public:
  // Null while no grid is loaded.
  virtual const StaticShadowGrid* grid() const = 0;

 protected:
  ~StaticShadows() = default;
};

void installStaticShadows(const StaticShadows* shadows);
const StaticShadows* staticShadows();
// The cell's byte at (x, z): the column and row truncated toward zero, 255
// outside the grid or without one.
std::uint8_t sampleStaticShadow(float x, float z);
std::uint8_t sampleStaticShadow(const StaticShadowGrid& grid, float x, float z);

}  // namespace game::ports
