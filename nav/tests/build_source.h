#pragma once

#include <cstdint>
#include <vector>

#include "nav/navgrh/navigation_source.h"

namespace navtest {

// Rings over shared points, in code.
class Source : public nav::navgrh::NavigationSource {
 public:
  std::int32_t pointCount() const override { return static_cast<std::int32_t>(points.size()); }
  std::int32_t polygonCount() const override { return static_cast<std::int32_t>(rings.size()); }
  r3dV point(std::int32_t i) const override { return points[static_cast<std::size_t>(i)]; }
  void bounds(r3dV* min, r3dV* max) const override;
  std::int32_t cornerCount(std::int32_t p) const override {
    return static_cast<std::int32_t>(rings[static_cast<std::size_t>(p)].size());
  }
  std::int32_t cornerIndex(std::int32_t p, std::int32_t k) const override {
    return rings[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
  }
  std::vector<r3dV> points;
  std::vector<std::vector<std::int32_t>> rings;
};

// A 30 x 30 square with a 10 x 10 hole in the middle, on a lattice of 10:
// the cells round the hole, the lower left one cut into two triangles so
// that a polygon meets the hole's corner (10, 10) at a point only.
Source squareWithHole();

}  // namespace navtest
