#pragma once

#include <cstdint>
#include <vector>

#include "math/r3d/records.h"
#include "nav/navgrh/polygon_mesh.h"
#include "nav/vector.h"

namespace nav::navgrh {

// Per half-edge of a build's mesh, for the border ones (no twin): the border
// half-edges before and after it and whether the walkable area turns at its
// end corner, the angles of the polygons meeting there summing past a
// straight line.
class BorderCorners {
 public:
  struct Entry {
    bool exists = false;
    std::int32_t previous = -1;
    std::int32_t next = -1;
    bool turning = false;  // the corner at the half-edge's end
    bool visited = false;
  };

  BorderCorners(const PolygonMesh& mesh, const Vector<r3dV>& points);

  const Entry& operator[](std::int32_t h) const { return entries_[static_cast<std::size_t>(h)]; }
  Entry& operator[](std::int32_t h) { return entries_[static_cast<std::size_t>(h)]; }
  // The half-edges about h's end corner from the next border half-edge's
  // polygon back to h's own (h's next), each starting at that corner; empty
  // when the turn does not close.
  std::vector<std::int32_t> fanAtEnd(std::int32_t h) const;

 private:
  // -1 when the turn about the corner runs past every half-edge.
  std::int32_t turnToPrevious(std::int32_t h) const;
  std::int32_t turnToNext(std::int32_t h) const;
  float angleAtStart(std::int32_t h) const;

  const PolygonMesh& mesh_;
  const Vector<r3dV>& points_;
  std::vector<Entry> entries_;
};

}  // namespace nav::navgrh
