/*
 * Runs a navigation graph through small hand-made floors and checks where points land, what blocks
 * them, which polygons connect and where a blocked point is moved. Most cases build a grid of
 * square polygons, then hang crates and gates on it: a crate joins the graph's list and its
 * polygon's, a gate the border list and the links it shuts. Obstacles are switched between queries
 * on one graph, so the order of calls within a case matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "grid_graph.h"
#include "nav/navgrh/navigation_graph.h"

namespace {

using nav::navgrh::NavigationGraph;
using navtest::buildGridGraph;

// A crate: an avoidable obstacle with a square outline, clockwise.
nav::AvoidableObstacle* makeCrate(float x0, float z0, float x1, float z1, const char* name) {
  auto* crate = new nav::AvoidableObstacle;
  crate->userData = name;
  crate->height = 2;
  const r3dV outline[] = {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}};
  EXPECT_TRUE(crate->outline.reserve(4) && crate->polygons.reserve(4));
  // The polygons list runs parallel to the outline, one entry per point; -1 means no polygon is
  // known for that point. Both are filled before the collision set is built.
  for (const r3dV& p : outline) crate->outline.push(p), crate->polygons.push(-1);
  EXPECT_TRUE(crate->buildCollisionSet());
  return crate;
}

// Places the crate into polygon p and the graph's list.
void addCrate(NavigationGraph* g, std::int32_t p, nav::AvoidableObstacle* crate) {
  // Room is made only while the list has none: reserving again on a nav::Vector drops what it
  // holds, so a second obstacle would lose the first.
  if (g->polygonObstacles.capacity == 0) {
    ASSERT_TRUE(g->polygonObstacles.reserve(4));
  }
  g->polygonObstacles.push({crate});
  nav::navgrh::Polygon& poly = g->vertices[p].value;
  if (poly.obstacles.capacity == 0) {
    ASSERT_TRUE(poly.obstacles.reserve(4));
  }
  poly.obstacles.push({crate});
}

// A gate on the border between two polygons: both sides' links name it.
nav::UnavoidableObstacle* addGate(NavigationGraph* g, std::int32_t a, std::int32_t b, const char* name) {
  auto* gate = new nav::UnavoidableObstacle;
  gate->userData = name;
  EXPECT_TRUE(gate->collisionSet.reserve(1, 4));
  if (g->borderObstacles.capacity == 0) {
    EXPECT_TRUE(g->borderObstacles.reserve(4));
  }
  g->borderObstacles.push({gate});
  // Each pass takes one side and looks for the other: with a = 1 and b = 2, first vertex 1's
  // entries leading to 2, then vertex 2's leading to 1.
  for (std::int32_t v : {a, b}) {
    auto& vertex = g->vertices[v];
    for (std::int32_t k = 0; k < vertex.adjacencyCount; ++k)
      if (vertex.adjacency[k].vertex == (v == a ? b : a)) g->edges[vertex.adjacency[k].edge].link.obstacle = gate;
  }
  return gate;
}

// Two squares of 10 cover x from 0 to 20. At x = 20 the quotient 20 / 10 is column 2, one past the
// last, yet the point belongs to polygon 1. NaN and 1e30 have to be refused before they become a
// cell index, as converting either to an integer is undefined.
TEST(NavigationGraph, GridBoundsAreInclusive) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 2, 1, 10));
  struct Case {
    r3dV p;
    std::int32_t polygon;
  } cases[] = {{{0, 0, 5}, 0}, {{20, 0, 5}, 1}, {{20.001f, 0, 5}, -1}, {{5, 0, 10}, 0}, {{-0.001f, 0, 5}, -1},
               {{15, 0, 3}, 1}, {{std::nanf(""), 0, 3}, -1}, {{1e30f, 0, 3}, -1}};
  for (const Case& c : cases) {
    // No lookup yields -7, so finding it afterwards shows that a failed lookup leaves the output
    // unwritten.
    std::int32_t polygon = -7;
    bool found = g.findClosestPolygon(c.p, &polygon);
    EXPECT_EQ(found, c.polygon >= 0) << c.p.x;
    EXPECT_EQ(polygon, found ? c.polygon : -7) << c.p.x;
  }
}

TEST(NavigationGraph, EmptyGridHasNoCell) {
  NavigationGraph g;
  // The point lies within these bounds, so the lookup has to fail for want of cells and not
  // because of the bounds.
  g.grid.max = {10, 0, 10};
  std::int32_t polygon = -7;
  EXPECT_FALSE(g.findClosestPolygon(r3dV{5, 0, 5}, &polygon));
  EXPECT_EQ(polygon, -7);
}

TEST(NavigationGraph, StackedPolygonsLandOnTheNearestPlane) {
  NavigationGraph g;
  // Two polygons over the same square, the second 3 higher.
  ASSERT_TRUE(g.points.reserve(8) && g.reserveVertices(2));
  const r3dV ring[] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}, {0, 3, 0}, {0, 3, 10}, {10, 3, 10}, {10, 3, 0}};
  for (const r3dV& p : ring) g.points.push(p);
  for (int k = 0; k < 2; ++k) {
    std::int32_t v = g.addVertex(nav::navgrh::Polygon{});
    ASSERT_TRUE(g.vertices[v].value.corners.reserve(4));
    for (int c = 0; c < 4; ++c) g.vertices[v].value.corners.push(4 * k + c);
  }
  g.grid.max = {10, 0, 10};
  g.grid.cellSizeX = g.grid.cellSizeZ = 10;
  g.grid.columns = g.grid.rows = 1;
  ASSERT_TRUE(g.grid.cells.reserve(1));
  g.grid.cells.push(nav::Voxel{});
  nav::Voxel& cell = g.grid.cells[0];
  ASSERT_TRUE(cell.polygons.reserve(2));
  cell.polygons.push(0);
  cell.polygons.push(1);
  // At y = 2 the upper plane is 1 away and the lower 2, so polygon 1 wins. At 1.5 both are equally
  // far and the polygon listed first in the cell is kept.
  struct Case {
    float y;
    std::int32_t polygon;
    float landed;
  } cases[] = {{1, 0, 0}, {2, 1, 3}, {1.5f, 0, 0}, {5, 1, 3}};
  for (const Case& c : cases) {
    std::int32_t polygon;
    r3dV landed;
    ASSERT_TRUE(g.findClosestPolygon(r3dV{5, c.y, 5}, &polygon, &landed));
    EXPECT_EQ(polygon, c.polygon) << c.y;
    EXPECT_FLOAT_EQ(landed.y, c.landed);
  }
}

TEST(NavigationGraph, FiftyCornersGiveFiftyVerticesAndEdges) {
  NavigationGraph g;
  ASSERT_TRUE(g.points.reserve(50) && g.reserveVertices(1));
  std::int32_t v = g.addVertex(nav::navgrh::Polygon{});
  ASSERT_TRUE(g.vertices[v].value.corners.reserve(50));
  for (int i = 0; i < 50; ++i) {
    float a = -2 * 3.14159265f * static_cast<float>(i) / 50;
    g.points.push(r3dV{std::cos(a), 0, std::sin(a)});
    g.vertices[v].value.corners.push(i);
  }
  nav::navgrh::PolygonVertices ring;
  nav::navgrh::EdgePlaneSet edges;
  g.getPolygonVertices(v, &ring);
  g.getPolygonEdges(v, &edges);
  EXPECT_EQ(ring.count, 50);
  EXPECT_EQ(edges.count, 50);
  // The first plane is the closing edge, from the last corner 49 back to corner 0.
  EXPECT_EQ(edges.planes[0].firstVertex, 49);
  EXPECT_TRUE(edges.contains(r3dV{0, 0, 0}));
  EXPECT_FALSE(edges.contains(r3dV{1.1f, 0, 0}));
  EXPECT_TRUE(g.circleTouchesPolygon(v, r3dV{1.5f, 0, 0}, 0.6f));
}

TEST(NavigationGraph, BlockingHonoursObstacleSwitches) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 2, 1, 10));
  // The crate's near face is at x = 14. From x = 9.5 a radius of 5 reaches 14.5, across the border
  // and into it.
  addCrate(&g, 1, makeCrate(14, 4, 16, 6, "crate"));
  // Near the outer wall of polygon 0.
  EXPECT_TRUE(g.isBlocked(0, r3dV{0.5f, 0, 5}, 1));
  EXPECT_FALSE(g.isBlocked(0, r3dV{5, 0, 5}, 1));
  // Reaching into the neighbour's crate.
  EXPECT_TRUE(g.isBlocked(0, r3dV{9.5f, 0, 5}, 5));
  EXPECT_TRUE(g.disableObstacle("crate"));
  EXPECT_FALSE(g.isBlocked(0, r3dV{9.5f, 0, 5}, 4));
  EXPECT_TRUE(g.enableObstacle("crate"));
  EXPECT_TRUE(g.isPointBlocked(r3dV{15, 0, 5}, 0.1f));
  EXPECT_TRUE(g.isPointBlocked(r3dV{25, 0, 5}, 0.1f));  // under no polygon
  EXPECT_FALSE(g.enableObstacle("Crate"));
}

TEST(NavigationGraph, UnnamedObstaclesAnswerToNoName) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 2, 1, 10));
  addCrate(&g, 1, makeCrate(14, 4, 16, 6, nullptr));
  addGate(&g, 0, 1, "gate");
  EXPECT_FALSE(g.disableObstacle("crate"));
  EXPECT_TRUE(g.disableObstacle("gate"));
  EXPECT_FALSE(g.vertices[0].value.collision.containsPoint(r3dV{5, 0, 5}, 0));
}

TEST(NavigationGraph, ActiveGateDisconnects) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 3, 1, 10));
  nav::UnavoidableObstacle* gate = addGate(&g, 1, 2, "gate");
  EXPECT_TRUE(g.polygonsConnected(0, 1));
  EXPECT_FALSE(g.polygonsConnected(0, 2));
  // Nothing is rebuilt here: the links point at the gate, so the next search sees its new state.
  gate->setActive(0);
  EXPECT_TRUE(g.polygonsConnected(0, 2));
}

TEST(NavigationGraph, PlacePointMovesABlockedPointClear) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 2, 2, 10));
  r3dV out;
  std::int32_t polygon = -1;
  // A free point is its own answer, unprojected.
  ASSERT_TRUE(g.placePoint(r3dV{5, 0, 5}, 1, 2, &out, &polygon));
  EXPECT_EQ(polygon, 0);
  EXPECT_FLOAT_EQ(out.x, 5);
  // Half a radius from the wall: pushed out to the radius plus the margin.
  ASSERT_TRUE(g.placePoint(r3dV{0.5f, 0, 5}, 1, 2, &out, &polygon));
  EXPECT_NEAR(out.x, 1.05f, 1e-4f);
  EXPECT_NEAR(out.z, 5, 1e-4f);
  EXPECT_FALSE(g.isBlocked(polygon, out, 1));
  // No free spot within the search distance.
  NavigationGraph narrow;
  // Every point of this 1 by 1 floor is within 0.5 of a wall, so a radius of 1 fits nowhere.
  ASSERT_TRUE(buildGridGraph(&narrow, 1, 1, 1));
  EXPECT_FALSE(narrow.placePoint(r3dV{0.5f, 0, 0.5f}, 1, 0.2f, &out, &polygon));
}

TEST(NavigationGraph, PolygonNearAndAlong) {
  NavigationGraph g;
  ASSERT_TRUE(buildGridGraph(&g, 2, 2, 10));
  r3dV out;
  std::int32_t polygon = -1;
  // Outside the walkable area but in the grid: there is no grid cell off it.
  EXPECT_FALSE(g.findPolygonNear(r3dV{-1, 0, 5}, 2, &out, &polygon));
  ASSERT_TRUE(g.findPolygonNear(r3dV{5, 1, 5}, 2, &out, &polygon));
  EXPECT_EQ(polygon, 0);
  ASSERT_TRUE(g.findPolygonAlong(r3dV{15, 5, 15}, r3dV{15, -5, 15}, &polygon, &out));
  EXPECT_EQ(polygon, 3);
  EXPECT_NEAR(out.y, 0, 1e-5f);
  // This segment ends at y = 1, above the floor, and so never crosses it.
  EXPECT_FALSE(g.findPolygonAlong(r3dV{15, 5, 15}, r3dV{15, 1, 15}, &polygon, &out));
}

}  // namespace
