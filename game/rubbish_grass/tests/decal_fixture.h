#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/rubbish_grass/decal_data.h"

namespace rgtest {

using game::rubbish_grass::Decal;
using game::rubbish_grass::DecalPrototype;
using game::rubbish_grass::DecalsVoxel;
using game::rubbish_grass::DecalsVoxels;

// A grass grid as native records: cells of one size from the origin, each
// decal in the cell its position falls in, decals sorted by cell, every cell
// sphere the one around its box. Up is +y unless given.
class GridBuilder {
 public:
  GridBuilder(std::uint32_t nx, std::uint32_t ny, std::uint32_t nz, float size, float origin[3] = nullptr)
      : size_(size) {
    grid_.counts[0] = nx, grid_.counts[1] = ny, grid_.counts[2] = nz;
    for (int k = 0; k < 3; ++k) grid_.origin[k] = origin ? origin[k] : 0.0f, grid_.cellSize[k] = size;
    grid_.margin = 0.0f;
  }

  // The index the decal has once built (decals of a cell keep the order they were added in).
  void add(float x, float y, float z, std::uint32_t prototype = 0, float a = 1, float b = 0, float c = 1) {
    Decal d{};
    d.position[0] = x, d.position[1] = y, d.position[2] = z;
    d.up[1] = 1.0f;
    d.a = a, d.prototype = prototype, d.b = b, d.c = c;
    added_.push_back(d);
  }
  void setUp(std::size_t added, float x, float y, float z) {
    added_[added].up[0] = x, added_[added].up[1] = y, added_[added].up[2] = z;
  }

  // The grid over the prototypes; valid while the builder lives and is not built again.
  DecalsVoxels* build(std::vector<DecalPrototype>& prototypes) {
    const std::uint32_t cells = grid_.counts[0] * grid_.counts[1] * grid_.counts[2];
    std::vector<std::uint32_t> cellOf(added_.size());
    for (std::size_t i = 0; i < added_.size(); ++i) {
      std::uint32_t ix[3];
      for (int k = 0; k < 3; ++k) {
        float f = std::floor((added_[i].position[k] - grid_.origin[k]) / size_);
        ix[k] = static_cast<std::uint32_t>(std::clamp(f, 0.0f, static_cast<float>(grid_.counts[k] - 1)));
      }
      cellOf[i] = grid_.cellIndex(ix[0], ix[1], ix[2]);
    }
    order.resize(added_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return cellOf[a] < cellOf[b]; });
    decals_.clear();
    for (std::uint32_t i : order) decals_.push_back(added_[i]);
    cells_.assign(cells, DecalsVoxel{});
    for (std::uint32_t c = 0; c < cells; ++c) {
      DecalsVoxel& v = cells_[c];
      std::uint32_t ix = c % grid_.counts[0], iy = c / grid_.counts[0] % grid_.counts[1],
                    iz = c / (grid_.counts[0] * grid_.counts[1]);
      const std::uint32_t at[3] = {ix, iy, iz};
      for (int k = 0; k < 3; ++k) v.centre[k] = grid_.origin[k] + (at[k] + 0.5f) * size_;
      v.radius = size_ * 0.8660254f;
      v.first = static_cast<std::uint32_t>(decals_.size());
      for (std::uint32_t i = 0; i < order.size(); ++i)
        if (cellOf[order[i]] == c) {
          v.first = std::min(v.first, i);
          ++v.count;
        }
      if (v.count == 0) v.first = 0;
    }
    for (DecalPrototype& p : prototypes) p.decalCount = 0;
    for (const Decal& d : decals_)
      if (d.prototype < prototypes.size()) ++prototypes[d.prototype].decalCount;
    grid_.cellCount = cells;
    grid_.cells = cells_.data();
    grid_.decals.prototypeCount = static_cast<std::uint32_t>(prototypes.size());
    grid_.decals.prototypes = prototypes.data();
    grid_.decals.decalCount = static_cast<std::uint32_t>(decals_.size());
    grid_.decals.decals = decals_.data();
    return &grid_;
  }

  // Built index of the decal added at i.
  std::uint32_t builtIndex(std::uint32_t added) const {
    return static_cast<std::uint32_t>(std::find(order.begin(), order.end(), added) - order.begin());
  }

  std::vector<std::uint32_t> order;  // built index -> added index

 private:
  float size_;
  DecalsVoxels grid_{};
  std::vector<Decal> added_, decals_;
  std::vector<DecalsVoxel> cells_;
};

}  // namespace rgtest
