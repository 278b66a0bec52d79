#include <gtest/gtest.h>
#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "nav/navgrh/border_corners.h"
#include "nav/navgrh/navigation_graph.h"
#include "build_source.h"

namespace {

using nav::navgrh::NavigationGraph;
using navtest::Source;
using navtest::squareWithHole;

bool anyWallContains(NavigationGraph& g, const r3dV& p, float r) {
  for (std::uint32_t i = 0; i < g.vertexCount; ++i)
    if (g.vertices[i].value.collision.containsPoint(p, r)) return true;
  return false;
}

TEST(NavigationBuild, GraphOfTheSource) {
  Source s = squareWithHole();
  NavigationGraph g;
  ASSERT_TRUE(g.buildFromSource(s, 10, 10));
  EXPECT_EQ(g.vertexCount, 9u);
  EXPECT_EQ(g.points.count, 16u);
  EXPECT_EQ(g.grid.columns, 4);  // the bounds' far edge gets a column of its own
  EXPECT_EQ(g.grid.rows, 4);
  EXPECT_EQ(g.savedVertexCount, g.vertexCount);
  EXPECT_EQ(g.savedEdgeCount, g.edgeCount);
  // Each side of every shared border: 8 cells in a ring, and the diagonal.
  EXPECT_EQ(g.edgeCount, 2u * 9);
  EXPECT_FLOAT_EQ(g.vertices[0].value.normal.y, 1);
  std::int32_t polygon = -1;
  ASSERT_TRUE(g.findClosestPolygon(r3dV{25, 3, 25}, &polygon));
  EXPECT_EQ(polygon, 8);
  EXPECT_FALSE(g.findClosestPolygon(r3dV{15, 0, 15}, &polygon));  // the hole
  // A flat level's cells list the polygons touching them, up to the far edge.
  ASSERT_TRUE(g.findClosestPolygon(r3dV{30, 0, 30}, &polygon));
  EXPECT_EQ(polygon, 8);
  ASSERT_TRUE(g.findClosestPolygon(r3dV{20, 0, 5}, &polygon));
  EXPECT_TRUE(g.polygonsConnected(0, 8));
  nav::StraightPath path;
  EXPECT_TRUE(g.walkFromPoint(r3dV{5, 0, 25}, r3dV{25, 0, 25}, 1, true, &path));
  EXPECT_FALSE(g.walkFromPoint(r3dV{5, 0, 15}, r3dV{25, 0, 15}, 0, false, &path));  // through the hole
}

TEST(NavigationBuild, RefusesPolygonsTheQueriesCannotHold) {
  struct Case {
    const char* name;
    std::size_t corners;
    bool built;
  } cases[] = {{"two corners", 2, false}, {"three", 3, true}, {"fifty", 50, true}, {"fifty-one", 51, false}};
  for (const Case& c : cases) {
    Source s;
    std::vector<std::int32_t> ring;
    for (std::size_t i = 0; i < c.corners; ++i) {
      // Clockwise with x right and z up: the angle falls.
      float t = -6.2831853f * static_cast<float>(i) / static_cast<float>(c.corners);
      s.points.push_back(r3dV{10 * std::cos(t), 0, 10 * std::sin(t)});
      ring.push_back(static_cast<std::int32_t>(i));
    }
    s.rings.push_back(ring);
    NavigationGraph g;
    EXPECT_EQ(g.buildFromSource(s, 5, 5), c.built) << c.name;
  }
}

TEST(NavigationBuild, TurningCorners) {
  Source s = squareWithHole();
  std::vector<std::int32_t> counts, indices;
  for (const auto& ring : s.rings) {
    counts.push_back(static_cast<std::int32_t>(ring.size()));
    indices.insert(indices.end(), ring.begin(), ring.end());
  }
  nav::navgrh::PolygonMesh mesh;
  ASSERT_TRUE(mesh.buildFromPolygons(16, 9, counts.data(), static_cast<std::int32_t>(indices.size()), indices.data()));
  NavigationGraph g;
  ASSERT_TRUE(g.build(s, mesh, 10, 10));
  nav::navgrh::BorderCorners corners(mesh, g.points);
  // Where the border's half-edges end: the hole's corners and the straight
  // corners of the outer border turn, the outer square's corners do not.
  for (std::int32_t h = 0; h < mesh.halfEdgeCount; ++h) {
    if (mesh.halfEdges[h].twin != -1) {
      EXPECT_FALSE(corners[h].exists);
      continue;
    }
    ASSERT_TRUE(corners[h].exists) << h;
    const r3dV& end = g.points[static_cast<std::uint32_t>(mesh.halfEdges[h].endVertex)];
    bool outerCorner = (end.x == 0 || end.x == 30) && (end.z == 0 || end.z == 30);
    EXPECT_EQ(corners[h].turning, !outerCorner) << end.x << " " << end.z;
    EXPECT_EQ(mesh.halfEdges[corners[h].next].vertex, mesh.halfEdges[h].endVertex);
    EXPECT_EQ(mesh.halfEdges[corners[h].previous].endVertex, mesh.halfEdges[h].vertex);
  }
}

TEST(NavigationBuild, CornerDirection) {
  struct Case {
    r3dV c, p, q, want;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0.70710677f, 0, 0.70710677f}},
      {{0, 0, 0}, {2, 5, 0}, {0, 0, -3}, {0.70710677f, 0, -0.70710677f}},
      {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}},  // straight: square to the edge
  };
  for (const Case& c : cases) {
    r3dV d;
    NavigationGraph::cornerDirection(c.c, c.p, c.q, &d);
    EXPECT_NEAR(d.x, c.want.x, 1e-6f);
    EXPECT_NEAR(d.y, 0, 1e-6f);
    EXPECT_NEAR(d.z, c.want.z, 1e-6f);
  }
}

// GEOS gives the distance of a point to the border of the walkable area.
TEST(NavigationBuild, WallsKeepTheRadiusFromTheBorder) {
  Source s = squareWithHole();
  NavigationGraph g;
  ASSERT_TRUE(g.buildFromSource(s, 10, 10));
  GEOSContextHandle_t h = GEOS_init_r();
  auto ring = [&](std::initializer_list<std::pair<double, double>> corners) {
    GEOSCoordSequence* q = GEOSCoordSeq_create_r(h, static_cast<unsigned>(corners.size() + 1), 2);
    unsigned i = 0;
    for (const auto& c : corners) GEOSCoordSeq_setXY_r(h, q, i++, c.first, c.second);
    GEOSCoordSeq_setXY_r(h, q, i, corners.begin()->first, corners.begin()->second);
    return GEOSGeom_createLinearRing_r(h, q);
  };
  GEOSGeometry* hole[] = {ring({{10, 10}, {20, 10}, {20, 20}, {10, 20}})};
  GEOSGeometry* area = GEOSGeom_createPolygon_r(h, ring({{0, 0}, {30, 0}, {30, 30}, {0, 30}}), hole, 1);
  GEOSGeometry* boundary = GEOSBoundary_r(h, area);
  std::mt19937 random(63);
  std::uniform_real_distribution<float> coordinate(0, 30);
  const float radii[] = {0.5f, 1, 2.5f};
  int checked = 0;
  for (int i = 0; i < 3000; ++i) {
    r3dV p{coordinate(random), 0, coordinate(random)};
    float r = radii[i % 3];
    GEOSGeometry* point = GEOSGeom_createPointFromXY_r(h, p.x, p.z);
    char inside = GEOSContains_r(h, area, point);
    double d = 0;
    GEOSDistance_r(h, boundary, point, &d);
    GEOSGeom_destroy_r(h, point);
    // The walls cut the hole's corners square to their bisectors, and the
    // exact distance there is round: not compared, nor on the edge of a decision.
    bool nearHoleCorner = false;
    for (float cx : {10.0f, 20.0f})
      for (float cz : {10.0f, 20.0f}) nearHoleCorner |= std::hypot(p.x - cx, p.z - cz) < 2 * r;
    if (!inside || nearHoleCorner || std::fabs(d - r) < 1e-3) continue;
    ++checked;
    EXPECT_EQ(anyWallContains(g, p, r), d < r) << p.x << " " << p.z << " r " << r << " d " << d;
  }
  EXPECT_GT(checked, 2000);
  GEOSGeom_destroy_r(h, boundary);
  GEOSGeom_destroy_r(h, area);
  GEOS_finish_r(h);
}

TEST(NavigationBuild, HoleCornersKeepAgentsOut) {
  Source s = squareWithHole();
  NavigationGraph g;
  ASSERT_TRUE(g.buildFromSource(s, 10, 10));
  // Off the hole's corner along its outward bisector: inside the cut when
  // nearer than the radius.
  const float k = 0.70710677f;
  EXPECT_TRUE(anyWallContains(g, r3dV{10 - 0.9f * k, 0, 10 - 0.9f * k}, 1));
  EXPECT_FALSE(anyWallContains(g, r3dV{10 - 1.1f * k, 0, 10 - 1.1f * k}, 1));
  // The polygon meeting the corner at a point has the corner's fan part.
  EXPECT_GT(g.vertices[0].value.collision.parts.count, 0u);
  EXPECT_TRUE(g.isBlocked(0, r3dV{10 - 0.5f * k, 0, 10 - 0.5f * k}, 1));
}

TEST(NavigationBuild, ObstaclePlacement) {
  Source s = squareWithHole();
  NavigationGraph g;
  ASSERT_TRUE(g.buildFromSource(s, 10, 10));
  ASSERT_TRUE(g.reserveObstacles(2, 3));
  // On the border x = 10 between the cells (0, 2) and (1, 2): polygons 6 and 7.
  auto* gate = new nav::UnavoidableObstacle;
  gate->radius = 1;
  gate->position = r3dV{9.5f, 0, 25};
  ASSERT_TRUE(g.addBorderObstacle(gate, 0.5f));
  EXPECT_EQ(gate->polygon, 6);
  int carrying = 0;
  for (std::uint32_t e = 0; e < g.edgeCount; ++e) carrying += g.edges[e].link.obstacle == gate;
  EXPECT_EQ(carrying, 2);
  EXPECT_FALSE(g.polygonsConnected(6, 7) && !g.polygonsConnected(6, 0));
  // Listed once, however often it is added.
  ASSERT_TRUE(g.addBorderObstacle(gate, 0.5f));
  EXPECT_EQ(g.borderObstacles.count, 1u);
  // The corner (10, 10) is as near to both borders of the lower triangle's
  // neighbour: the border listed first takes it.
  auto* corner = new nav::UnavoidableObstacle;
  corner->radius = 1;
  corner->position = r3dV{10.5f, 0, 9.5f};
  ASSERT_TRUE(g.addBorderObstacle(corner, 0.5f));
  ASSERT_EQ(corner->polygon, 2);
  const auto& polygon = g.vertices[2];
  std::int32_t first = -1;
  for (std::int32_t k = 0; k < polygon.adjacencyCount && first < 0; ++k)
    if (g.edges[polygon.adjacency[k].edge].link.obstacle == corner) first = k;
  EXPECT_EQ(first, 0);
  ASSERT_TRUE(g.addBorderObstacleWalls());
  ASSERT_EQ(gate->collisionSet.parts.count, 1u);
  EXPECT_EQ(gate->collisionSet.parts[0].planes.count, 2u);
  EXPECT_TRUE(g.isBlocked(6, r3dV{9.5f, 0, 25}, 1));
  gate->setActive(0);
  EXPECT_FALSE(g.isBlocked(6, r3dV{9.5f, 0, 25}, 1));

  // A crate across the border x = 20 of the cells (1, 2) and (2, 2).
  auto* crate = new nav::AvoidableObstacle;
  crate->height = 2;
  ASSERT_TRUE(crate->outline.reserve(4) && crate->polygons.reserve(4));
  for (const r3dV& p : {r3dV{19, 0, 24}, r3dV{19, 0, 26}, r3dV{21, 0, 26}, r3dV{21, 0, 24}}) {
    crate->outline.push(p);
    crate->polygons.push(-1);
  }
  ASSERT_TRUE(g.addPolygonObstacle(crate, 0.1f));
  EXPECT_EQ(crate->polygons[0], 7);
  EXPECT_EQ(crate->polygons[2], 8);
  for (std::uint32_t p = 0; p < g.vertexCount; ++p) {
    bool listed = g.vertices[p].value.obstacles.count == 1 && g.vertices[p].value.obstacles[0].get() == crate;
    EXPECT_EQ(listed, p == 7 || p == 8) << p;
  }
  EXPECT_TRUE(g.isBlocked(7, r3dV{18.5f, 0, 25}, 1));
  // Too far above the polygons: not placed on any, and listed in none.
  auto* cloud = new nav::AvoidableObstacle;
  cloud->height = 2;
  ASSERT_TRUE(cloud->outline.reserve(3) && cloud->polygons.reserve(3));
  for (const r3dV& p : {r3dV{4, 9, 24}, r3dV{4, 9, 26}, r3dV{6, 9, 25}}) {
    cloud->outline.push(p);
    cloud->polygons.push(-1);
  }
  ASSERT_TRUE(g.addPolygonObstacle(cloud, 0.1f));
  EXPECT_EQ(g.vertices[6].value.obstacles.count, 0u);
  EXPECT_EQ(g.polygonObstacles.count, 2u);
}

}  // namespace
