#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "math/r3d/records.h"
#include "nav/r3dv_record.h"
#include "nav/vector.h"

namespace nav {

// The polygons touching one cell of the grid.
struct Voxel {
  static constexpr const char* kRttiName = "nav::Voxel";
  template <typename F>
  static void fields(F& f) {
    f(&Voxel::polygons);
  }
  Vector<std::uint32_t> polygons;
};

// A uniform grid over the ground plane for point lookups; cells row-major.
struct VoxelGrid {
  static constexpr const char* kRttiName = "nav::VoxelGrid";
  template <typename F>
  static void fields(F& f) {
    f(&VoxelGrid::min, &VoxelGrid::max, &VoxelGrid::cellSizeX, &VoxelGrid::cellSizeZ, &VoxelGrid::columns,
      &VoxelGrid::rows, &VoxelGrid::cells);
  }
  r3dV min{};
  r3dV max{};
  float cellSizeX = 1;
  float cellSizeZ = 1;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  Vector<Voxel> cells;
};

}  // namespace nav
