// Path queries on a level loaded through the importer, and the promise that
// queries allocate nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "nav/navigation_data.h"
#include "nav_fixture.h"
#include "malloc_counter.h"

namespace {

using navtest::Level;
using navtest::NavMeshTest;

// Loads a level afresh for each test: the level is written to a section, the section imported, and
// the graphs taken from the resulting mesh data. The three pointers are borrowed from that data,
// so a test may change obstacles and links without affecting the next one.
class PathQueryTest : public NavMeshTest {
 protected:
  void SetUp() override {
    NavMeshTest::SetUp();
    // A failed assertion here leaves the pointers null, but gtest then skips the test body, so
    // they are not followed.
    ASSERT_TRUE(level.write(&section));
    ASSERT_TRUE(import(section));
    data = mesh()->data();
    visibility = data->visibilityGraph;
    navigation = data->navigationGraph;
  }
  // Queries add their endpoints to the visibility graph as temporary vertices and links. Anything
  // left behind shows up here as a count above the loaded four vertices, four edges and two
  // entries per vertex.
  void expectLoadedCounts() {
    EXPECT_EQ(visibility->vertexCount, 4u);
    EXPECT_EQ(visibility->edgeCount, 4u);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(visibility->vertices[i].adjacencyCount, 2);
  }
  Level level;
  datacompile::ImageBuffer section;
  nav::NavigationData* data = nullptr;
  nav::visgrh::VisibilityGraph* visibility = nullptr;
  nav::navgrh::NavigationGraph* navigation = nullptr;
};

// The smallest class that holds the radius is chosen: 0.7 does not fit 0.5 and takes 1.0. A radius
// above every class gets index -1 and keeps its own value.
TEST_F(PathQueryTest, ClassSelection) {
  struct Case {
    float radius;
    std::int32_t index;
    float classRadius;
  } cases[] = {{0.5f, 0, 0.5f}, {0.2f, 0, 0.5f}, {0.7f, 1, 1.0f}, {1.0f, 1, 1.0f}, {1.5f, -1, 1.5f}};
  for (const Case& c : cases) {
    nav::visgrh::RadiusClass cls = visibility->selectRadiusClass(c.radius);
    EXPECT_EQ(cls.index, c.index) << c.radius;
    EXPECT_EQ(cls.radius, c.classRadius) << c.radius;
  }
}

TEST_F(PathQueryTest, OnePolygonTakesTheDirectLink) {
  nav::StraightPath out;
  nav::visgrh::RadiusClass cls = visibility->selectRadiusClass(0.5f);
  ASSERT_TRUE(data->findPath(r3dV{1, 2, 1}, r3dV{1, 2, 8}, cls, false, &out));
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.points[0].y, 0);  // laid onto the polygon
  EXPECT_EQ(out.points[1].z, 8);
  // Two vertices, the start and the end, mean that no corner was visited.
  EXPECT_EQ(data->vertexPath.count, 2);
  expectLoadedCounts();
}

TEST_F(PathQueryTest, FailedQueriesLeaveTheGraphAsLoaded) {
  nav::StraightPath out;
  // A point put in beforehand shows whether a failed query touches the caller's path.
  out.addPoint(r3dV{7, 7, 7}, 0, nullptr);
  nav::visgrh::RadiusClass cls = visibility->selectRadiusClass(0.5f);
  // Inside the crate, outside every polygon, behind the shut gate.
  EXPECT_FALSE(data->findPath(r3dV{4, 0, 4}, r3dV{1, 0, 8}, cls, false, &out));
  EXPECT_FALSE(data->findPath(r3dV{1, 0, 1}, r3dV{30, 0, 8}, cls, false, &out));
  EXPECT_FALSE(data->findPath(r3dV{1, 0, 1}, r3dV{15, 0, 5}, cls, false, &out));
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(out.points[0].x, 7);
  expectLoadedCounts();
  // With the gate open the other polygon is reached.
  ASSERT_TRUE(navigation->disableObstacle("gate"));
  ASSERT_TRUE(data->findPath(r3dV{1, 0, 1}, r3dV{15, 0, 5}, cls, false, &out));
  // The node of a path point is its polygon, here the one beyond the gate.
  EXPECT_EQ(out.last().node, 1);
  expectLoadedCounts();
}

TEST_F(PathQueryTest, SwitchedOffCornersDropOut) {
  nav::visgrh::RadiusClass cls = visibility->selectRadiusClass(0.5f);
  std::int32_t s, e;
  // Each insertion must be undone with resetTemporaries before the next one, or the endpoints
  // would pile up in the graph.
  ASSERT_TRUE(visibility->insertEndpoints(r3dV{1, 0, 1}, 0, r3dV{8, 0, 8}, 0, cls, &s, &e));
  // The start links to the end, then to corners until its four entries are
  // used up: the links that find no room are skipped.
  EXPECT_EQ(visibility->vertices[s].adjacencyCount, 4);
  EXPECT_EQ(visibility->vertices[s].adjacency[1].vertex, 0);
  visibility->resetTemporaries();
  ASSERT_TRUE(navigation->disableObstacle("crate"));
  ASSERT_TRUE(visibility->insertEndpoints(r3dV{1, 0, 1}, 0, r3dV{8, 0, 8}, 0, cls, &s, &e));
  // With the crate off its corners are passed over, which leaves only the direct link to the end.
  EXPECT_EQ(visibility->vertices[s].adjacencyCount, 1);
  visibility->resetTemporaries();
  expectLoadedCounts();
}

TEST_F(PathQueryTest, WalkableVerdictRefusedWhileAListedObstacleStands) {
  nav::visgrh::RadiusClass cls = visibility->selectRadiusClass(0.5f);
  // This refers to the loaded link itself, so the edits to its obstacle list below act on the
  // graph that checkLink reads.
  nav::visgrh::DirectLink& link = visibility->edges[0].link;
  EXPECT_FALSE(cls.checkLink(*visibility, 0, 1, link));
  ASSERT_TRUE(navigation->disableObstacle("gate"));
  // The crate is listed too, and owns the corner.
  EXPECT_FALSE(cls.checkLink(*visibility, 0, 1, link));
  ASSERT_TRUE(navigation->disableObstacle("crate"));
  // Both listed obstacles are off now, yet the link is still refused, because a corner of a
  // switched-off crate is no longer a place to turn.
  EXPECT_FALSE(cls.checkLink(*visibility, 0, 1, link));
  link.perClass[0].obstacles.count = 1;  // only the crate listed
  navigation->enableObstacle("crate");
  EXPECT_FALSE(cls.checkLink(*visibility, 0, 1, link));
  // With the crate standing and nothing listed the link passes at last, and checkLink writes its
  // cost.
  link.perClass[0].obstacles.count = 0;
  ASSERT_TRUE(cls.checkLink(*visibility, 0, 1, link));
  EXPECT_EQ(link.cost, 3);
  EXPECT_EQ(visibility->countRejectedLinks(visibility->selectRadiusClass(1)), 4u);
  // A radius of 9 is above every class, so there is no stored verdict to count as a rejection.
  EXPECT_EQ(visibility->countRejectedLinks(visibility->selectRadiusClass(9)), 0u);
}

TEST_F(PathQueryTest, QueriesAllocateNothing) {
  // The paths and the class are made before the counter is read, so that only the queries
  // themselves are measured.
  nav::StraightPath out, smoothed;
  nav::visgrh::RadiusClass cls = visibility->selectRadiusClass(0.5f);
  const float radii[] = {1, 0.5f, 0.125f, 0.05f};
  r3dV placed;
  std::int32_t polygon;
  std::uint64_t before = memtest::mallocCount();
  for (int i = 0; i < 20; ++i) {
    data->findPath(r3dV{1, 0, 1}, r3dV{1, 0, 8}, cls, false, &out);
    data->findPath(r3dV{1, 0, 1}, r3dV{8, 0, 8}, cls, false, &out);
    navigation->placePoint(r3dV{3.2f, 0, 4}, 0.5f, 2, &placed, &polygon);
    // The path smoothed here is the one the second findPath has just left in out, so that call has
    // to come first.
    navigation->smoothPath(out, 0.5f, r3dV{1, 0, 0}, r3dV{0, 0, 0}, 3.1415927f, 0.2f, radii, 4, &smoothed);
  }
  EXPECT_EQ(memtest::mallocCount() - before, 0u);
}

TEST_F(PathQueryTest, AttachPlacesObstacles) {
  nav::UnavoidableObstacle gate;
  gate.radius = 1;
  struct Case {
    r3dV at;
    bool placed;
  } cases[] = {{{5, 1.5f, 5}, true}, {{5, 1.6f, 5}, false}, {{25, 0, 5}, false}};
  for (const Case& c : cases) {
    gate.position = c.at;
    // The polygon is reset each time, so that a refused placement cannot pass on the result of the
    // one before. The gate is taken from 1.5 above the floor, its radius 1 plus the 0.5 given, and
    // refused from 1.6.
    gate.polygon = -1;
    EXPECT_EQ(gate.attach(*navigation, 0.5f), c.placed) << c.at.y;
    EXPECT_EQ(gate.polygon, c.placed ? 0 : -1);
  }
  // A loaded crate is rebuilt in the image's own room; an outline point too
  // far below its polygon keeps its place and takes the lowest height.
  nav::AvoidableObstacle* crate = static_cast<nav::AvoidableObstacle*>(navigation->polygonObstacles[0].get());
  // The address is kept to show that the rebuild writes into the same storage instead of
  // allocating new planes.
  nav::CollisionSet::Plane* planes = crate->collisionSet.parts[0].planes.items;
  crate->outline[1].y = -3;
  crate->polygons[1] = -1;
  EXPECT_TRUE(crate->attach(*navigation, 0.1f));
  EXPECT_EQ(crate->collisionSet.parts[0].planes.items, planes);
  EXPECT_EQ(crate->collisionSet.parts[0].planes.count, 8u);
  EXPECT_EQ(crate->polygons[1], -1);
  EXPECT_EQ(crate->outline[1].y, -3);
  EXPECT_EQ(crate->polygons[0], 0);
  EXPECT_TRUE(navigation->isBlocked(0, r3dV{4, 0, 4}, 0.1f));
  // An empty outline attaches without complaint and blocks nothing, whereas a plain Obstacle
  // refuses to attach.
  nav::AvoidableObstacle empty;
  EXPECT_TRUE(empty.attach(*navigation, 0.1f));
  EXPECT_FALSE(empty.collisionSet.containsPoint(r3dV{4, 0, 4}, 0));
  EXPECT_FALSE(nav::Obstacle{}.attach(*navigation, 0.1f));
}

}  // namespace

namespace {

// Every answer of the loaded tables equals the answer without them, for each
// way the two obstacles stand: across the crate, through the gate and
// within one polygon, for each class and for a radius above them all.
TEST_F(PathQueryTest, TablesAgreeWhicheverObstaclesStand) {
  const r3dV points[] = {{1, 0, 1},  {1, 0, 9},  {5, 0, 1}, {5, 0, 9},  {9, 0, 5},
                         {3, 0, 5},  {8, 0, 8},  {12, 0, 2}, {15, 0, 5}, {18, 0, 9}};
  // Flattens the results into one list of floats: a found flag, then position and node of each
  // path point. A failed query adds only its 0, so differing outcomes or path lengths make the
  // lists unequal.
  auto answers = [&] {
    std::vector<float> out;
    for (float radius : {0.2f, 0.5f, 0.7f, 1.5f}) {
      nav::visgrh::RadiusClass cls = visibility->selectRadiusClass(radius);
      for (const r3dV& from : points)
        for (const r3dV& to : points) {
          nav::StraightPath path;
          bool found = data->findPath(from, to, cls, false, &path);
          out.push_back(found ? 1.0f : 0.0f);
          for (std::int32_t i = 0; found && i < path.count; ++i)
            out.insert(out.end(), {path.points[i].x, path.points[i].y, path.points[i].z,
                                   static_cast<float>(path.points[i].node)});
        }
    }
    return out;
  };
  // The loaded tables are remembered because attaching null detaches them, and they have to be put
  // back for the next state.
  const auto* tables = navigation->queryTables();
  const auto* visibilityTables = visibility->queryTables();
  ASSERT_NE(tables, nullptr);
  ASSERT_NE(visibilityTables, nullptr);
  // Bit 0 of the state stands for the crate and bit 1 for the gate: state 2 is crate off, gate
  // shut.
  for (int state = 0; state < 4; ++state) {
    ASSERT_TRUE(state & 1 ? navigation->enableObstacle("crate") : navigation->disableObstacle("crate"));
    ASSERT_TRUE(state & 2 ? navigation->enableObstacle("gate") : navigation->disableObstacle("gate"));
    std::vector<float> fast = answers();
    // Both graphs lose their tables together, otherwise the plain answers would still lean on one
    // of them.
    navigation->attachQueryTables(nullptr);
    visibility->attachQueryTables(nullptr);
    std::vector<float> plain = answers();
    navigation->attachQueryTables(tables);
    visibility->attachQueryTables(visibilityTables);
    EXPECT_EQ(fast, plain) << state;
    expectLoadedCounts();
  }
}

}  // namespace

namespace {

// A corner's points and route blocking from the tables are those the
// graphs compute, for each class and whichever obstacles stand.
TEST_F(PathQueryTest, CornerTablesMatchTheGraphs) {
  // The crate grown by 2 holds its own corners' route points, so that its
  // standing decides their blocking.
  auto* crate = static_cast<nav::AvoidableObstacle*>(navigation->polygonObstacles[0].get());
  // Moving each plane's base by 2 along its normal grows the crate in place. This comes before the
  // tables are built, so that they are computed from the grown crate.
  for (nav::CollisionSet::Part& part : crate->collisionSet.parts)
    for (nav::CollisionSet::Plane& plane : part.planes) {
      plane.baseX += 2 * plane.nx;
      plane.baseZ += 2 * plane.nz;
    }
  nav::visgrh::VisibilityGraph::QueryTables grown(*visibility);
  const auto* tables = &grown;
  visibility->attachQueryTables(tables);
  int blocked = 0, cases = 0;
  for (int state = 0; state < 4; ++state) {
    ASSERT_TRUE(state & 1 ? navigation->enableObstacle("crate") : navigation->disableObstacle("crate"));
    ASSERT_TRUE(state & 2 ? navigation->enableObstacle("gate") : navigation->disableObstacle("gate"));
    for (std::uint32_t k = 0; k < visibility->radiusClasses.count; ++k) {
      nav::visgrh::RadiusClass cls{static_cast<std::int32_t>(k), visibility->radiusClasses[k]};
      for (std::int32_t v = 0; v < static_cast<std::int32_t>(visibility->savedVertexCount); ++v) {
        const auto* corner = tables->corner(v, cls);
        ASSERT_NE(corner, nullptr) << v;
        // The tables are detached while the expected values are computed, so that vertexPosition
        // cannot answer from the tables under test. The corner entry fetched above stays usable,
        // as grown still owns it.
        visibility->attachQueryTables(nullptr);
        r3dV at, route;
        std::int32_t polygon = -1;
        ASSERT_TRUE(visibility->vertexPosition(v, cls, &at, nullptr, 0));
        bool routed = visibility->vertexPosition(v, cls, &route, &polygon, 0.05f);
        bool expected = routed && navigation->isBlocked(polygon, r3dV{route.x, 0, route.z}, cls.radius);
        visibility->attachQueryTables(tables);
        // Comparing bytes is stricter than ==, which would let 0 and -0 pass as the same.
        EXPECT_EQ(std::memcmp(&corner->at, &at, sizeof at), 0) << v;
        ASSERT_EQ(corner->routePolygon >= 0, routed) << v;
        if (!routed) continue;
        EXPECT_EQ(corner->routePolygon, polygon) << v;
        EXPECT_EQ(std::memcmp(&corner->route, &route, sizeof route), 0) << v;
        // The corner entry is the same in every state, but the blocking is asked anew and must
        // follow the obstacles standing now.
        EXPECT_EQ(tables->routeBlocked(*corner), expected) << v << " " << k << " " << state;
        blocked += expected;
        ++cases;
      }
    }
  }
  // Four states, two classes and four corners make 32, so every corner must have had a route point
  // and none was skipped.
  EXPECT_EQ(cases, 4 * 2 * 4);
  EXPECT_GT(blocked, 0);  // some route point lies in the standing crate
  EXPECT_LT(blocked, cases);
  // The tables live on this function's stack while the graph outlasts it, so they are detached
  // before returning.
  visibility->attachQueryTables(nullptr);
}

}  // namespace
