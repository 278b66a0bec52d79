#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "datacompile/cstl/compiled_arrays.h"
#include "datacompile/type/describe.h"

// A level's static shadows: a light byte per cell over the ground plane,
// baked offline (255 fully lit, lower darker).
namespace game::static_shadows {

// Column c along x and row r along z hold byte r x width + c.
struct ShadowGrid {
  static constexpr const char* kRttiName = "game::static_shadows::ShadowGrid";
  template <typename F>
  static void fields(F& f) {
    f(&ShadowGrid::values, &ShadowGrid::width, &ShadowGrid::height, &ShadowGrid::minX, &ShadowGrid::minZ,
      &ShadowGrid::maxX, &ShadowGrid::maxZ);
  }
  // Sampling reads within the values and divides by the spans: a grid with
  // fewer values than cells or empty bounds is refused.
  static bool check(const ShadowGrid& grid) {
    if (grid.width == 0 || grid.height == 0) return false;
    if (std::uint64_t{grid.width} * grid.height > grid.values.count) return false;
    for (float b : {grid.minX, grid.minZ, grid.maxX, grid.maxZ})
      if (!std::isfinite(b)) return false;
    return grid.maxX > grid.minX && grid.maxZ > grid.minZ;
  }

  datacompile::ArrayRuntime<char> values;
  std::uint32_t width = 0;   // columns
  std::uint32_t height = 0;  // rows
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
};

}  // namespace game::static_shadows
