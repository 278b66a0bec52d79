#pragma once

#include <cstdint>

#include "math/r3d/records.h"

namespace nav::navgrh {

// The walkable polygons a navigation build reads, given by the level tools:
// convex rings over shared points, clockwise seen with x to the right and z
// upward, the walkable side to the right of each edge.
class NavigationSource {
 public:
  virtual ~NavigationSource() = default;
  virtual std::int32_t pointCount() const = 0;
  virtual std::int32_t polygonCount() const = 0;
  virtual r3dV point(std::int32_t index) const = 0;
  virtual void bounds(r3dV* min, r3dV* max) const = 0;
  virtual std::int32_t cornerCount(std::int32_t polygon) const = 0;
  virtual std::int32_t cornerIndex(std::int32_t polygon, std::int32_t position) const = 0;
};

}  // namespace nav::navgrh
