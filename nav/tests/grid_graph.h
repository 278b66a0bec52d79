#pragma once

#include <cstdint>

#include "nav/navgrh/navigation_graph.h"

namespace navtest {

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
