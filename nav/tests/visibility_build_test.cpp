#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "build_source.h"
#include "math/r3d/polygon.h"
#include "nav/navigation_data.h"

namespace {

using nav::visgrh::VisibilityGraph;
using navtest::Source;

// The square with the hole, a crate in its upper right cell and the mesh
// both builds read.
class VisibilityBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = navtest::squareWithHole();
    std::vector<std::int32_t> counts, indices;
    for (const auto& ring : source.rings) {
      counts.push_back(static_cast<std::int32_t>(ring.size()));
      indices.insert(indices.end(), ring.begin(), ring.end());
    }
    ASSERT_TRUE(mesh.buildFromPolygons(source.pointCount(), source.polygonCount(), counts.data(),
                                       static_cast<std::int32_t>(indices.size()), indices.data()));
    navigation = new nav::navgrh::NavigationGraph;
    ASSERT_TRUE(navigation->build(source, mesh, 10, 10));
    ASSERT_TRUE(navigation->reserveObstacles(1, 0));
    crate = new nav::AvoidableObstacle;
    crate->height = 2;
    ASSERT_TRUE(crate->outline.reserve(4) && crate->polygons.reserve(4));
    for (const r3dV& p : {r3dV{24, 0, 24}, r3dV{24, 0, 26}, r3dV{26, 0, 26}, r3dV{26, 0, 24}}) {
      crate->outline.push(p);
      crate->polygons.push(-1);
    }
    ASSERT_TRUE(navigation->addPolygonObstacle(crate, 0.1f));
  }
  void TearDown() override {
    delete visibility;
    delete navigation;
  }
  bool buildVisibility(std::initializer_list<float> radii) {
    visibility = new VisibilityGraph;
    std::vector<float> classes(radii);
    return visibility->build(mesh, navigation, 1, classes.data(), static_cast<std::uint32_t>(classes.size()));
  }
  Source source;
  nav::navgrh::PolygonMesh mesh;
  nav::navgrh::NavigationGraph* navigation = nullptr;
  VisibilityGraph* visibility = nullptr;
  nav::AvoidableObstacle* crate = nullptr;
};

TEST(VisibilityBuild, OffsetDirections) {
  // The hole's corner (10, 10): the border comes down x = 10 and leaves along z = 10.
  r3dV first, second;
  ASSERT_TRUE(VisibilityGraph::offsetDirections(r3dV{10, 0, 10}, r3dV{20, 0, 10}, r3dV{10, 0, 20}, &first, &second));
  EXPECT_NEAR(first.x, -0.41421354f, 1e-5f);
  EXPECT_NEAR(first.z, -1, 1e-5f);
  EXPECT_NEAR(second.x, -1, 1e-5f);
  EXPECT_NEAR(second.z, -0.41421354f, 1e-5f);
  // A straight corner: both stand square off the border.
  ASSERT_TRUE(VisibilityGraph::offsetDirections(r3dV{10, 0, 30}, r3dV{20, 0, 30}, r3dV{0, 0, 30}, &first, &second));
  EXPECT_NEAR(first.z, -1, 1e-5f);
  EXPECT_NEAR(second.z, -1, 1e-5f);
  EXPECT_NEAR(first.x, 0, 1e-5f);
}

TEST_F(VisibilityBuildTest, VerticesForTurningCornersAndTheCrate) {
  ASSERT_TRUE(buildVisibility({0.5f, 1}));
  // 4 hole corners, 8 straight corners of the outer border, 4 crate corners.
  EXPECT_EQ(visibility->savedVertexCount, 2u * 16);
  EXPECT_EQ(visibility->vertexCapacity, 2u * 16 + 2);
  int owned = 0;
  for (std::uint32_t v = 0; v < visibility->savedVertexCount; ++v) {
    const nav::visgrh::Vertex& vertex = visibility->vertices[v].value;
    ASSERT_GE(vertex.polygon, 0);
    ASSERT_GE(vertex.corner, 0);
    owned += vertex.owner == crate;
    r3dV corner = vertex.owner ? vertex.owner->outline[static_cast<std::uint32_t>(vertex.corner)]
                               : navigation->points[static_cast<std::uint32_t>(vertex.corner)];
    // Stored just off the corner, along its direction.
    EXPECT_NEAR(vertex.position.x, corner.x + 0.05f * vertex.direction.x, 1e-4f);
    EXPECT_NEAR(vertex.position.z, corner.z + 0.05f * vertex.direction.z, 1e-4f);
  }
  EXPECT_EQ(owned, 8);
  // The crate's last outline point comes first.
  EXPECT_EQ(visibility->vertices[24].value.corner, 3);
}

TEST_F(VisibilityBuildTest, LinksCarryOneVerdictPerClass) {
  ASSERT_TRUE(buildVisibility({0.5f, 1, 40}));
  ASSERT_GT(visibility->savedEdgeCount, 0u);
  for (std::uint32_t e = 0; e < visibility->savedEdgeCount; ++e) {
    const nav::visgrh::DirectLink& link = visibility->edges[e].link;
    ASSERT_EQ(link.perClass.count, 3u);
    // No agent of radius 40 fits anywhere: every link is there for a smaller class.
    EXPECT_NE(link.perClass[2].status, 0u);
    bool walkable = false;
    for (const auto& verdict : link.perClass) walkable |= verdict.status == 0;
    EXPECT_TRUE(walkable) << e;
    // The two vertices of a straight corner stand on one spot: cost 0.
    if (link.perClass[0].status == 0) {
      EXPECT_GE(link.perClass[0].cost, 0);
    }
  }
}

TEST_F(VisibilityBuildTest, NoClassesGiveLinksWithoutVerdicts) {
  ASSERT_TRUE(buildVisibility({}));
  std::uint32_t withoutClasses = visibility->savedEdgeCount;
  for (std::uint32_t e = 0; e < withoutClasses; ++e) EXPECT_EQ(visibility->edges[e].link.perClass.count, 0u);
  delete visibility;
  // Only a class nobody fits: no link survives, yet the polygons along them
  // still list their vertices.
  ASSERT_TRUE(buildVisibility({40}));
  EXPECT_EQ(visibility->savedEdgeCount, 0u);
  EXPECT_GT(withoutClasses, 0u);
  std::uint32_t listed = 0;
  for (std::uint32_t p = 0; p < navigation->vertexCount; ++p)
    listed += navigation->vertices[p].value.visibleVertices.count;
  EXPECT_GT(listed, 0u);
}

// A field of cells on a lattice of 0.01, each a square or two triangles cut
// either way, a few left out as holes, the inner corners moved by up to
// `moved` hundredths: walks cross polygons of three and four corners mixed,
// at every angle, and without moves through many corners.
Source mixedField(unsigned seed, int columns, int rows, int moved) {
  std::mt19937 random(seed);
  Source s;
  std::uniform_int_distribution<int> jitter(-moved, moved);
  for (int z = 0; z <= rows; ++z)
    for (int x = 0; x <= columns; ++x) {
      bool edge = x == 0 || z == 0 || x == columns || z == rows;
      s.points.push_back(r3dV{x + (edge ? 0 : jitter(random) / 100.0f), 0, z + (edge ? 0 : jitter(random) / 100.0f)});
    }
  auto at = [columns](int x, int z) { return z * (columns + 1) + x; };
  std::uniform_int_distribution<int> kind(0, 9);
  for (int z = 0; z < rows; ++z)
    for (int x = 0; x < columns; ++x) {
      std::int32_t a = at(x, z), b = at(x, z + 1), c = at(x + 1, z + 1), d = at(x + 1, z);
      int k = kind(random);
      if (k == 0) continue;  // a hole
      if (k <= 3) {
        s.rings.push_back({a, b, c});
        s.rings.push_back({a, c, d});
      } else if (k <= 5) {
        s.rings.push_back({a, b, d});
        s.rings.push_back({b, c, d});
      } else {
        s.rings.push_back({a, b, c, d});
      }
    }
  return s;
}

// The build's links and lists against walks asked one at a time of the
// navigation graph, which clips each polygon's planes one by one: with the
// build's walks in eight-lane registers where the processor has them, and in
// groups of four.
TEST(VisibilityBuild, LinksAndListsAgreeWithSingleWalksOnMixedFields) {
  struct Restore {
    ~Restore() { VisibilityGraph::allowWideWalks(true); }
  } restore;
  for (unsigned run = 0; run < 10; ++run) {
    unsigned seed = run % 5 + 1;
    bool wide = run < 5;
    VisibilityGraph::allowWideWalks(wide);
    SCOPED_TRACE(seed);
    SCOPED_TRACE(wide ? "wide" : "narrow");
    Source source = mixedField(seed, 9, 7, seed <= 3 ? 20 : 0);
    std::vector<std::int32_t> counts, indices;
    for (const auto& ring : source.rings) {
      counts.push_back(static_cast<std::int32_t>(ring.size()));
      indices.insert(indices.end(), ring.begin(), ring.end());
    }
    nav::navgrh::PolygonMesh mesh;
    ASSERT_TRUE(mesh.buildFromPolygons(source.pointCount(), source.polygonCount(), counts.data(),
                                       static_cast<std::int32_t>(indices.size()), indices.data()));
    nav::navgrh::NavigationGraph navigation;
    ASSERT_TRUE(navigation.build(source, mesh, 2, 2));
    ASSERT_TRUE(navigation.reserveObstacles(0, 0));
    VisibilityGraph visibility;
    // No classes: every pair with a straight walk is linked.
    ASSERT_TRUE(visibility.build(mesh, &navigation, 1, nullptr, 0));
    std::uint32_t n = visibility.savedVertexCount;
    ASSERT_GT(n, 20u);
    auto entry = [&](std::uint32_t from, std::uint32_t to) -> const nav::visgrh::DirectLink* {
      const auto& v = visibility.vertices[from];
      for (std::int32_t k = 0; k < v.adjacencyCount; ++k)
        if (v.adjacency[k].vertex == static_cast<std::int32_t>(to)) return &visibility.edges[v.adjacency[k].edge].link;
      return nullptr;
    };
    nav::StraightPath path;
    auto walks = [&](std::uint32_t i, std::uint32_t j, nav::StraightPath* out) {
      const nav::visgrh::Vertex& a = visibility.vertices[i].value;
      const nav::visgrh::Vertex& b = visibility.vertices[j].value;
      return navigation.buildWalkPath(a.position, a.polygon, b.position, b.polygon, 0, false, out);
    };
    int linked = 0;
    for (std::uint32_t i = 0; i < n; ++i)
      for (std::uint32_t j = i + 1; j < n; ++j) {
        bool there = walks(i, j, &path), back = walks(j, i, nullptr);
        const nav::visgrh::DirectLink* forward = entry(i, j);
        ASSERT_EQ(forward != nullptr, there) << i << " " << j;
        ASSERT_EQ(entry(j, i) != nullptr, there && back) << i << " " << j;
        if (!forward) continue;
        ++linked;
        float cost = forward->cost, length = path.length;
        ASSERT_EQ(std::memcmp(&cost, &length, sizeof cost), 0) << i << " " << j;
      }
    EXPECT_GT(linked, 100);
    // Every vertex whose walk reaches a polygon's centroid is listed there.
    int reached = 0;
    for (std::uint32_t p = 0; p < navigation.vertexCount; ++p) {
      nav::navgrh::PolygonVertices ring;
      navigation.getPolygonVertices(static_cast<std::int32_t>(p), &ring);
      r3dV centre;
      r3dRingCentroid(ring.count, ring.points, &centre, nullptr);
      const auto& list = navigation.vertices[p].value.visibleVertices;
      for (std::uint32_t v = 0; v < n; ++v) {
        const nav::visgrh::Vertex& vertex = visibility.vertices[v].value;
        if (vertex.polygon == static_cast<std::int32_t>(p) ||
            !navigation.buildWalkPath(vertex.position, vertex.polygon, centre, static_cast<std::int32_t>(p), 0, false,
                                      nullptr))
          continue;
        ++reached;
        EXPECT_NE(std::find(list.begin(), list.end(), v), list.end()) << p << " " << v;
      }
    }
    EXPECT_GT(reached, 100);
  }
}

TEST_F(VisibilityBuildTest, RoutesOnTheBuiltGraphs) {
  ASSERT_TRUE(buildVisibility({0.5f, 1}));
  nav::NavigationData data;
  data.navigationGraph = navigation;
  data.visibilityGraph = visibility;
  ASSERT_TRUE(data.vertexPath.reserve(visibility->vertexCapacity));
  std::uint32_t vertices = visibility->vertexCount, edges = visibility->edgeCount;
  nav::StraightPath out;
  nav::visgrh::RadiusClass cls = visibility->selectRadiusClass(0.5f);
  // Round the hole from the lower left to the upper right cell.
  ASSERT_TRUE(data.findPath(r3dV{3, 0, 3}, r3dV{27, 0, 20}, cls, false, &out));
  EXPECT_EQ(out.points[0].x, 3);
  EXPECT_EQ(out.last().x, 27);
  EXPECT_GT(out.count, 2);
  EXPECT_GT(out.length, std::hypot(24.0f, 17.0f));
  for (std::int32_t i = 0; i < out.count; ++i) {
    const nav::PathPoint& p = out.points[i];
    // Never in the hole, and clear of its border by the radius.
    bool inHole = p.x > 10 - 0.5f && p.x < 20 + 0.5f && p.z > 10 - 0.5f && p.z < 20 + 0.5f;
    EXPECT_FALSE(inHole) << p.x << " " << p.z;
  }
  EXPECT_EQ(visibility->vertexCount, vertices);
  EXPECT_EQ(visibility->edgeCount, edges);
  // Into the crate: refused.
  EXPECT_FALSE(data.findPath(r3dV{3, 0, 3}, r3dV{25, 0, 25}, cls, false, &out));
  crate->setActive(0);
  EXPECT_TRUE(data.findPath(r3dV{3, 0, 3}, r3dV{25, 0, 25}, cls, false, &out));
  data.navigationGraph = nullptr;
  data.visibilityGraph = nullptr;
}

}  // namespace
