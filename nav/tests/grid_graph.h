#pragma once

#include <cstdint>

#include "nav/navgrh/navigation_graph.h"

namespace navtest {

// A wall part along a to b, widened by the radius to the left of a to b only.
inline void addWall(nav::CollisionSet* set, const r3dV& a, const r3dV& b) {
  using nav::CollisionSet;
  set->addPart();
  set->addPlane(CollisionSet::makeSegmentPlane(a, b));
  set->addPlane(CollisionSet::makeFixedSegmentPlane(b, a));
  set->addPlane(CollisionSet::makeEndPlane(a, b));
  set->addPlane(CollisionSet::makeEndPlane(b, a));
  set->sortPlanes();
}

// A navigation graph of columns x rows square polygons of side `cell`, x and
// z from 0, built through the graph's own reserve operations: neighbours
// share borders, the outer border has walls, the grid has one cell per
// polygon. Obstacles are added by the tests.
bool buildGridGraph(nav::navgrh::NavigationGraph* graph, std::int32_t columns, std::int32_t rows, float cell);

// The polygon at a column and row.
inline std::int32_t polygonAt(std::int32_t columns, std::int32_t column, std::int32_t row) {
  return row * columns + column;
}

}  // namespace navtest
