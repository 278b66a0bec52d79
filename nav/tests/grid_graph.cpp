/*
 * Builds a graph of square polygons by hand: points row by row, then polygons with their rings and
 * outer walls, then links between neighbours, and last the voxel grid. Polygons and cells share
 * one row by row numbering, which the links and the cell lists count on, so the loops must keep
 * that order. A failed reserve or link returns false and leaves the graph partly filled.
 */
#include "grid_graph.h"

namespace navtest {

bool buildGridGraph(nav::navgrh::NavigationGraph* g, std::int32_t columns, std::int32_t rows, float cell) {
  // A row has one more point than it has polygons: with 3 columns, point(1, 2) is 2 * 4 + 1 = 9.
  auto point = [&](std::int32_t x, std::int32_t z) { return z * (columns + 1) + x; };
  auto n = static_cast<std::uint32_t>(columns * rows);
  if (!g->points.reserve(static_cast<std::uint32_t>((columns + 1) * (rows + 1)))) return false;
  for (std::int32_t z = 0; z <= rows; ++z)
    for (std::int32_t x = 0; x <= columns; ++x) g->points.push(r3dV{x * cell, 0, z * cell});
  // Four edges per polygon is the upper bound; a 2 x 2 grid reserves 16 and adds 8.
  if (!g->reserveVertices(n) || !g->reserveEdges(4 * n)) return false;
  for (std::int32_t z = 0; z < rows; ++z) {
    for (std::int32_t x = 0; x < columns; ++x) {
      std::int32_t v = g->addVertex(nav::navgrh::Polygon{});
      nav::navgrh::Polygon& p = g->vertices[v].value;
      // Clockwise with x right and z up: (x,z) (x,z+1) (x+1,z+1) (x+1,z).
      const std::int32_t ring[4] = {point(x, z), point(x, z + 1), point(x + 1, z + 1), point(x + 1, z)};
      // A 1 x 1 grid has walls on all four sides, the most one polygon can need.
      if (!p.corners.reserve(4) || !p.collision.reserve(4, 4) || !g->reserveAdjacency(static_cast<std::uint32_t>(v), 4))
        return false;
      for (std::int32_t c : ring) p.corners.push(c);
      // In the order of the ring's sides, side e running from ring[e] to ring[e + 1]: left, top,
      // right, bottom.
      const bool outer[4] = {x == 0, z == rows - 1, x == columns - 1, z == 0};
      for (int e = 0; e < 4; ++e)
        // Reversed, so that the wall widens into the polygon.
        if (outer[e]) addWall(&p.collision, g->points[static_cast<std::uint32_t>(ring[(e + 1) % 4])],
                              g->points[static_cast<std::uint32_t>(ring[e])]);
    }
  }
  // Each side of a shared border has its own link, its corners in the order
  // the owning polygon lists them.
  auto link = [&](std::int32_t from, std::int32_t to, std::int32_t a, std::int32_t b) {
    nav::navgrh::DirectLink l;
    l.edge = {a, b};
    return g->addEdge(from, to, l, false);
  };
  // A second pass, because v + 1 and v + columns do not exist yet while the first pass adds v.
  for (std::int32_t z = 0; z < rows; ++z) {
    for (std::int32_t x = 0; x < columns; ++x) {
      std::int32_t v = polygonAt(columns, x, z);
      if (x + 1 < columns && !link(v, v + 1, point(x + 1, z + 1), point(x + 1, z))) return false;
      if (x > 0 && !link(v, v - 1, point(x, z), point(x, z + 1))) return false;
      if (z + 1 < rows && !link(v, v + columns, point(x, z + 1), point(x + 1, z + 1))) return false;
      if (z > 0 && !link(v, v - columns, point(x + 1, z), point(x, z))) return false;
    }
  }
  // Taken once all polygons and links are in, so the saved counts cover the whole graph.
  g->savedVertexCount = g->vertexCount;
  g->savedEdgeCount = g->edgeCount;
  nav::VoxelGrid& grid = g->grid;
  grid.min = {0, 0, 0};
  grid.max = {columns * cell, 0, rows * cell};
  grid.cellSizeX = grid.cellSizeZ = cell;
  grid.columns = columns;
  grid.rows = rows;
  if (!grid.cells.reserve(n)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    grid.cells.push(nav::Voxel{});
    if (!grid.cells[i].polygons.reserve(1)) return false;
    grid.cells[i].polygons.push(i);
  }
  return true;
}

}  // namespace navtest
