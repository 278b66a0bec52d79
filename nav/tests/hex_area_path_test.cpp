// Path queries on the benchmark's hexagon area, built, written and loaded
// through the importer: routes, failures and their points pinned, so that
// any change in what the queries answer shows here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "datacompile/writer/image_buffer.h"
#include "hex_area.h"
#include "nav/navigation_data.h"
#include "nav_fixture.h"
#include "tools/image_writer/image_writer.h"
#include "tools/image_writer/nav_writer.h"

namespace {

// The built graphs and their root, for the image writer.
struct BuiltArea {
  // The steps depend on each other from left to right, and the first failure ends the chain: the
  // mesh feeds the navigation graph, the visibility graph reads both, and the path buffers take
  // their sizes from the finished graphs. The two classes are the radii 0.05 and 0.5 that the
  // queries below choose between.
  bool build() {
    navtest::Source source = navtest::hexArea();
    std::vector<std::int32_t> counts, indices;
    for (const auto& ring : source.rings) {
      counts.push_back(static_cast<std::int32_t>(ring.size()));
      indices.insert(indices.end(), ring.begin(), ring.end());
    }
    nav::navgrh::PolygonMesh mesh;
    const float classes[] = {0.05f, 0.5f};
    root.navigationGraph = &navigation;
    root.visibilityGraph = &visibility;
    return mesh.buildFromPolygons(source.pointCount(), source.polygonCount(), counts.data(),
                                  static_cast<std::int32_t>(indices.size()), indices.data()) &&
           navigation.build(source, mesh, 4, 4) && navigation.reserveObstacles(0, 0) &&
           navigation.addBorderObstacleWalls() && visibility.build(mesh, &navigation, 1, classes, 2) &&
           root.vertexPath.reserve(visibility.vertexCapacity) && root.polygonPath.reserve(navigation.vertexCapacity);
  }
  bool write(datacompile::ImageBuffer* section) {
    datacompile::ImageWriter writer;
    writer.add(&root);
    return writer.writeStream(*section, 0, &root);
  }
  nav::navgrh::NavigationGraph navigation;
  nav::visgrh::VisibilityGraph visibility;
  nav::NavigationData root;
};

// Built once: the build takes seconds.
BuiltArea* builtArea() {
  // A failed build is kept as null, so later tests stop at their null check instead of spending
  // the build time again.
  static std::unique_ptr<BuiltArea> built = [] {
    auto area = std::make_unique<BuiltArea>();
    if (!area->build()) area.reset();
    return area;
  }();
  return built.get();
}

// FNV-1a over every value the build leaves in both graphs, in their order.
class BuildHash {
 public:
  // Hashes the raw bytes, so only types without padding may come here, or the result would vary.
  // The width counts too: a count widened from 32 to 64 bits changes the hash although its value
  // stays the same.
  template <typename T>
  void add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 1099511628211ull;
  }
  // Chosen over the template for vectors, so that they go in one coordinate at a time.
  void add(const r3dV& v) { add(v.x), add(v.y), add(v.z); }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};

// Counts go in ahead of the items they bound, so an item moving from one list to the next shows
// up. Capacities are hashed as well, so reserving a different amount changes the result even when
// the links are the same.
std::uint64_t hashBuild(const BuiltArea& area) {
  BuildHash h;
  const nav::visgrh::VisibilityGraph& g = area.visibility;
  h.add(g.vertexCapacity), h.add(g.edgeCapacity), h.add(g.vertexCount), h.add(g.edgeCount);
  for (std::uint32_t i = 0; i < g.vertexCount; ++i) {
    const auto& v = g.vertices[i];
    h.add(v.value.polygon), h.add(v.value.corner), h.add(v.value.position), h.add(v.value.direction);
    h.add(v.adjacencyCapacity), h.add(v.adjacencyCount);
    for (std::int32_t k = 0; k < v.adjacencyCount; ++k) h.add(v.adjacency[k].vertex), h.add(v.adjacency[k].edge);
  }
  for (std::uint32_t i = 0; i < g.edgeCount; ++i) {
    const nav::visgrh::DirectLink& link = g.edges[i].link;
    h.add(link.cost), h.add(link.perClass.count);
    // Obstacles enter by their count alone, as addresses would differ from run to run.
    for (const auto& verdict : link.perClass) h.add(verdict.status), h.add(verdict.cost), h.add(verdict.obstacles.count);
  }
  // From the navigation graph only the lists of visible vertices are taken; its points, links and
  // walls are not part of the hash.
  const nav::navgrh::NavigationGraph& n = area.navigation;
  for (std::uint32_t p = 0; p < n.vertexCount; ++p) {
    h.add(n.vertices[p].value.visibleVertices.count);
    for (std::uint32_t v : n.vertices[p].value.visibleVertices) h.add(v);
  }
  return h.value();
}

// The same layout as hexArea, but not rounded to the lattice: centre(1, 1) is at x = 1.5 *
// sqrt(3), about 2.598, and z = 1.5. dx and dz shift the point away from the centre.
r3dV centre(int c, int r, float dx = 0, float dz = 0) {
  return r3dV{std::sqrt(3.0f) * (static_cast<float>(c) + 0.5f * static_cast<float>(r & 1)) + dx, 0,
              1.5f * static_cast<float>(r) + dz};
}

class HexAreaPathTest : public navtest::NavMeshTest {
 protected:
  // The base must come first, since it creates the mesh that the import fills. The area is built
  // once but written anew for each test, into a section that is a member so that the imported
  // memory lasts as long as the test.
  void SetUp() override {
    NavMeshTest::SetUp();
    ASSERT_NE(builtArea(), nullptr);
    ASSERT_TRUE(builtArea()->write(&section));
    ASSERT_TRUE(import(section));
    data = mesh()->data();
  }
  datacompile::ImageBuffer section;
  nav::NavigationData* data = nullptr;
};

// An expected path point: its place on the ground and the number of the polygon it is reported in.
struct Point {
  float x, z;
  std::int32_t polygon;
};

// The length and points are compared only where a route is expected; failing cases leave them
// empty.
struct Case {
  const char* what;
  r3dV from, to;
  float radius;
  bool found;
  float length;
  std::vector<Point> points;  // all at height 0, the area's
};

// Nine significant digits name a float exactly, so the values can be compared for equality.
// Polygon numbers skip the holes: row 3 loses ten hexagons, so row 4 starts at 190, and (6, 4),
// with columns 4 and 5 left out before it, is 190 + 4 = 194, the end of the route round the hole.
const Case kCases[] = {
    {"corner to corner", centre(1, 1), centre(48, 38), 0.05f, true, 98.6498795f,
     {{2.59807611f, 1.5f, 51},
      {9.55707264f, 3.40006757f, 106},
      {10.463356f, 3.9269762f, 106},
      {27.7833557f, 15.9269762f, 496},
      {79.7433548f, 51.9269753f, 1666},
      {83.1384354f, 57.0f, 1848}}},
    {"round a hole", centre(3, 3, 0.2f, -0.1f), centre(6, 4, -0.3f, 0.2f), 0.05f, true, 6.73500729f,
     {{6.26217747f, 4.4000001f, 153},
      {5.96000004f, 5.47315216f, 193},
      {5.96000004f, 6.52684784f, 193},
      {5.98689413f, 6.57332325f, 233},
      {6.90342712f, 7.10006666f, 233},
      {8.68668842f, 7.0999999f, 235},
      {9.60310555f, 6.57332325f, 235},
      {10.0923042f, 6.19999981f, 194}}},
    {"one polygon", centre(10, 10, -0.3f, 0.2f), centre(10, 10, 0.4f, -0.1f), 0.05f, true, 0.761576295f,
     {{17.0205078f, 15.1999998f, 490}, {17.7205067f, 14.8999996f, 490}}},
    {"larger class", centre(2, 2), centre(30, 21, 0.1f, 0.3f), 0.5f, true, 58.205471f,
     {{3.46410155f, 3.0f, 102},
      {9.38385105f, 2.94963241f, 105},
      {9.67890358f, 2.95037127f, 106},
      {10.7934589f, 3.59836888f, 106},
      {52.9275475f, 31.7999992f, 1020}}},
    {"no class fits", centre(3, 4, 0.1f, 0), centre(6, 3, 0, -0.2f), 0.6f, true, 8.41009235f,
     {{5.29615211f, 6.0f, 193},
      {5.40999985f, 5.32548809f, 193},
      {6.45318365f, 3.52534509f, 104},
      {7.61402321f, 2.85043907f, 104},
      {9.70597649f, 2.85043859f, 106},
      {10.8668156f, 3.52534509f, 106},
      {11.2583303f, 4.30000019f, 154}}},
    {"into a hole", centre(1, 1), centre(4, 3), 0.05f, false, 0, {}},
    {"outside the area", centre(1, 1), r3dV{-5, 0, -5}, 0.05f, false, 0, {}},
    {"start against the outer border", r3dV{-0.8f, 0, 0}, centre(5, 5), 0.5f, false, 0, {}},
};

TEST_F(HexAreaPathTest, RoutesAndFailuresArePinned) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    nav::StraightPath out;
    // A point put in beforehand shows what the query does to its output: a failure must leave it
    // there, and a success must replace it, or the count would be one too high.
    out.addPoint(r3dV{7, 7, 7}, 3, nullptr);
    // Radius 0.6 is above both built classes, and the case with it still expects a route.
    bool found = data->findPath(c.from, c.to, data->visibilityGraph->selectRadiusClass(c.radius), false, &out);
    ASSERT_EQ(found, c.found);
    if (!found) {
      EXPECT_EQ(out.count, 1);  // untouched
      continue;
    }
    // Has to be an ASSERT, because the loop below indexes the expected points by the path's count.
    ASSERT_EQ(out.count, static_cast<std::int32_t>(c.points.size()));
    EXPECT_EQ(out.length, c.length);
    EXPECT_EQ(data->vertexPath.count, out.count);
    for (std::int32_t i = 0; i < out.count; ++i) {
      const nav::PathPoint& p = out.points[i];
      EXPECT_EQ(p.x, c.points[static_cast<std::size_t>(i)].x) << i;
      EXPECT_EQ(p.y, 0) << i;
      EXPECT_EQ(p.z, c.points[static_cast<std::size_t>(i)].z) << i;
      EXPECT_EQ(p.node, c.points[static_cast<std::size_t>(i)].polygon) << i;
      EXPECT_EQ(p.link, nullptr) << i;
    }
  }
}

// Every answer a path query gives, bit for bit.
struct Answer {
  // The node is stored as a float beside the coordinates, which is exact for polygon numbers of
  // this size.
  bool found;
  std::vector<float> values;  // x, y, z and node of each point, then the length
  bool operator==(const Answer&) const = default;
};

// Answers come radius by radius, with the pairs in order inside each. With 300 pairs, a mismatch
// reported at index 301 is pair 1 at radius 0.5. The radius 0.7 lies above both built classes.
std::vector<Answer> answers(nav::NavigationData& data, const std::vector<std::pair<r3dV, r3dV>>& pairs) {
  std::vector<Answer> out;
  for (float radius : {0.05f, 0.5f, 0.7f}) {
    nav::visgrh::RadiusClass cls = data.visibilityGraph->selectRadiusClass(radius);
    for (const auto& [from, to] : pairs) {
      nav::StraightPath path;
      Answer a{data.findPath(from, to, cls, false, &path), {}};
      for (std::int32_t i = 0; a.found && i < path.count; ++i) {
        const nav::PathPoint& p = path.points[i];
        a.values.insert(a.values.end(), {p.x, p.y, p.z, static_cast<float>(p.node)});
      }
      // The length is recorded for failures too, so a failed query that writes a different length
      // with the tables counts as a mismatch.
      a.values.push_back(path.length);
      out.push_back(a);
    }
  }
  return out;
}

// The queries answer the same with the graphs' tables taken away again, and
// more than `routes` of them find a route.
void expectSameAnswersWithoutTables(nav::NavigationData& data, const std::vector<std::pair<r3dV, r3dV>>& pairs,
                                    int routes) {
  // Must run before the tables are detached, or both runs would take the same way.
  std::vector<Answer> fast = answers(data, pairs);
  const auto* tables = data.navigationGraph->queryTables();
  const auto* visibilityTables = data.visibilityGraph->queryTables();
  data.navigationGraph->attachQueryTables(nullptr);
  data.visibilityGraph->attachQueryTables(nullptr);
  std::vector<Answer> plain = answers(data, pairs);
  // Puts the tables back, so the imported data is left as it was found.
  data.navigationGraph->attachQueryTables(tables);
  data.visibilityGraph->attachQueryTables(visibilityTables);
  int found = 0;
  for (const Answer& a : plain) found += a.found;
  // Guards against a comparison of nothing but failures. The count is over answers, not pairs: 60
  // pairs at three radii give 180 answers, of which more than 60 must be routes.
  EXPECT_GT(found, routes);
  ASSERT_EQ(fast.size(), plain.size());
  for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i], plain[i]) << i;
}

// The importer's lookup tables change no answer: the same queries with the
// tables taken away again give the same points, nodes and lengths.
TEST_F(HexAreaPathTest, LookupTablesChangeNoAnswer) {
  std::vector<std::pair<r3dV, r3dV>> pairs;
  for (int i = 0; i < 60; ++i) {
    // The strides share no factor with the grid's sizes, which spreads the starts over columns and
    // rows: i = 1 goes from (17, 7) to (34, 14). Some points fall into holes, as for i = 12, which
    // starts at (4, 4), so failures are compared as well.
    int c = (i * 17) % navtest::kHexColumns, r = (i * 7) % navtest::kHexRows;
    int c2 = (i * 29 + 5) % navtest::kHexColumns, r2 = (i * 11 + 3) % navtest::kHexRows;
    pairs.emplace_back(centre(c, r, 0.03f * static_cast<float>(i % 7), -0.4f), centre(c2, r2, 0.25f, 0.1f));
  }
  // Without tables attached by the import the test would compare the plain search with itself.
  ASSERT_NE(data->navigationGraph->queryTables(), nullptr);
  ASSERT_NE(data->visibilityGraph->queryTables(), nullptr);
  // The pairs reach routes, not only failures.
  expectSameAnswersWithoutTables(*data, pairs, 60);
}

// Many routes between random points of the area, as the benchmark asks
// them, answer the same with the tables as without: the deferred walks and
// the replayed order of ties included.
TEST_F(HexAreaPathTest, LookupTablesChangeNoAnswerOnManyRoutes) {
  // The seed is fixed, but the standard leaves the distributions' results to the library, so the
  // pairs may differ between platforms. That does no harm, since both runs use the same pairs and
  // no route is pinned here.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> column(0, navtest::kHexColumns - 1), row(0, navtest::kHexRows - 1);
  std::uniform_real_distribution<float> offset(-0.4f, 0.4f);
  std::vector<std::pair<r3dV, r3dV>> pairs;
  while (pairs.size() < 300) {
    // Drawn in separate declarations, which run in order; as arguments of one call their order
    // would be open.
    int c = column(random), r = row(random), c2 = column(random), r2 = row(random);
    float a = offset(random), b = offset(random), a2 = offset(random), b2 = offset(random);
    pairs.emplace_back(centre(c, r, a, b), centre(c2, r2, a2, b2));
  }
  expectSameAnswersWithoutTables(*data, pairs, 300);
}

// The bounding-box shortcut agrees with the ring test for circles all round
// the polygons, near the edges and corners where it matters most.
TEST(HexAreaTablesTest, CircleTestAgreesWithTheRing) {
  ASSERT_NE(builtArea(), nullptr);
  const nav::navgrh::NavigationGraph& g = builtArea()->navigation;
  // Made straight from the built graph and not attached to it, so the graph's own ring test stays
  // the reference.
  nav::navgrh::NavigationGraph::QueryTables tables(g);
  int touching = 0, cases = 0;
  for (std::uint32_t p = 0; p < g.vertexCount; p += 13) {
    auto polygon = static_cast<std::int32_t>(p);
    nav::navgrh::PolygonVertices ring;
    g.getPolygonVertices(polygon, &ring);
    for (std::int32_t k = 0; k < ring.count; ++k) {
      // Offsets move the centre along x and half as far back along z, so an offset of 0.05 puts it
      // about 0.056 from the corner. The small values lie near the radius 0.05, where a shortcut
      // would err first; a radius of zero and a negative one must agree too.
      for (float offset : {-0.2f, 0.0f, 0.049f, 0.05f, 0.0501f, 0.3f, 1.2f}) {
        for (float radius : {0.0f, 0.05f, 0.5f, -0.05f}) {
          const r3dV& c = ring.points[k];
          r3dV centre{c.x + offset, 0, c.z - offset * 0.5f};
          bool expected = g.circleTouchesPolygon(polygon, centre, radius);
          EXPECT_EQ(tables.circleTouches(polygon, centre, radius), expected) << p << " " << k << " " << offset;
          touching += expected, ++cases;
        }
      }
    }
  }
  // Both answers have to occur, since a test that said the same for every circle would agree
  // trivially.
  EXPECT_GT(touching, 0);
  EXPECT_LT(touching, cases);
}

// Polygons the links join answer yes, others no; indices off the graph
// leave it to the search.
TEST(HexAreaTablesTest, ConnectedFollowsTheLinks) {
  ASSERT_NE(builtArea(), nullptr);
  nav::navgrh::NavigationGraph& g = builtArea()->navigation;
  nav::navgrh::NavigationGraph::QueryTables tables(g);
  // The last valid index: the area is connected, so polygon 0 must reach it, while last + 1 is the
  // first index off the graph.
  auto last = static_cast<std::int32_t>(g.vertexCount - 1);
  EXPECT_EQ(tables.connected(0, last), 1);
  EXPECT_EQ(tables.connected(last, last), 1);
  EXPECT_EQ(tables.connected(-1, 0), -1);
  EXPECT_EQ(tables.connected(0, last + 1), -1);
  // Compares with the graph's own search on a sample, as polygonsConnected does not use these
  // local tables.
  for (std::int32_t p = 0; p <= last; p += 97) EXPECT_EQ(tables.connected(0, p) == 1, g.polygonsConnected(0, p)) << p;
}

// The build's links, verdicts and visibility lists, pinned whole: a faster
// build must leave exactly these.
TEST(HexAreaBuildTest, BuildIsPinned) {
  ASSERT_NE(builtArea(), nullptr);
  const nav::visgrh::VisibilityGraph& g = builtArea()->visibility;
  // The counts come first because they say what changed, while the hash only says that something
  // did. The hash also depends on the area and the radius classes, so changing either of those
  // changes it.
  EXPECT_EQ(g.vertexCount, 852u);
  EXPECT_EQ(g.edgeCount, 10677u);
  EXPECT_EQ(hashBuild(*builtArea()), 16958360442127894106ull);
}

}  // namespace
