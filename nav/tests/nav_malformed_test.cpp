#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "core/tests/log_capture.h"
#include "fs/streams/file_bin_reader.h"
#include "nav_fixture.h"

namespace {

using navtest::Level;
using navtest::NavMeshTest;

struct Case {
  const char* name;
  std::function<void(Level&)> spoil;
  const char* message;  // part of the refusal
};

// Each image relocates (its references are sound) and then fails the walk.
TEST_F(NavMeshTest, ImagesThatQueriesCouldOverrunAreRefusedWithTheirCheck) {
  nav::navgrh::NavigationGraph stranger;
  const Case cases[] = {
      {"corner index = point count", [](Level& l) { l.corners[0][0] = 6; }, "a polygon corner past the point count"},
      {"51 corners",
       [](Level& l) {
         l.corners[0].assign(51, 1);
         l.link();
       },
       "a polygon of more than 50 corners"},
      {"cells not columns x rows", [](Level& l) { l.navigation.grid.columns = 3; },
       "a grid whose cell count is not columns times rows"},
      {"cell size 0", [](Level& l) { l.navigation.grid.cellSizeZ = 0; },
       "a grid cell size that is not a finite number above 0"},
      {"infinite cell size", [](Level& l) { l.navigation.grid.cellSizeX = std::numeric_limits<float>::infinity(); },
       "a grid cell size that is not a finite number above 0"},
      {"grid cell naming polygon 2", [](Level& l) { l.cellLists[1][0] = 2; },
       "a grid cell listing a polygon past the polygon count"},
      {"adjacency edge past the edge count", [](Level& l) { l.polygonAdjacency[0][0].edge = 2; },
       "an adjacency entry naming an edge past the edge count"},
      {"adjacency vertex past the vertex count", [](Level& l) { l.vertexAdjacency[1][1].vertex = 4; },
       "an adjacency entry naming a vertex past the vertex count"},
      {"adjacency count above capacity", [](Level& l) { l.vertices[0].adjacencyCount = 5; },
       "an adjacency count above its capacity"},
      {"border corner past the points", [](Level& l) { l.borders[1].link.edge.point1 = 6; },
       "a border corner past the point count"},
      {"per-class count not the class count",
       [](Level& l) {
         l.verdicts[2].pop_back();
         l.link();
       },
       "a link whose verdicts are not one per radius class"},
      {"outline and polygons counts differ", [](Level& l) { l.crate.polygons.count = 3; },
       "an avoidable obstacle whose polygons and outline counts differ"},
      {"outline count above capacity", [](Level& l) { l.crate.outline.count = 5; }, "a vector count above its capacity"},
      {"avoidable obstacle in the border list", [](Level& l) { l.borderObstacles[0].target = &l.crate; },
       "an obstacle of another class in a list of unavoidable obstacles"},
      {"unavoidable obstacle in a polygon's list", [](Level& l) { l.polygonObstacleLists[0][0].target = &l.gate; },
       "an obstacle of another class in a list of avoidable obstacles"},
      {"empty obstacle entry", [](Level& l) { l.blockers[1].target = nullptr; }, "an empty entry in an obstacle list"},
      {"foreign navigation graph", [&](Level& l) { l.visibility.navigationGraph = &stranger; },
       "a visibility graph over another navigation graph"},
      {"visibility vertex in polygon 2", [](Level& l) { l.vertices[3].value.polygon = 2; },
       "a visibility vertex in a polygon past the polygon count"},
      {"visibility corner past the outline", [](Level& l) { l.vertices[3].value.corner = 4; },
       "a visibility vertex whose corner is past its outline or points"},
      {"visibility list entry past the vertices", [](Level& l) { l.visible[0][3] = 4; },
       "a visibility list entry past the visibility vertex count"},
      {"search records not one per vertex",
       [](Level& l) {
         l.vertexRecords.pop_back();
         l.link();
       },
       "search records that are not one per vertex"},
      {"query open list smaller than the vertices",
       [](Level& l) {
         l.queryOpen.pop_back();
         l.link();
       },
       "an open list smaller or larger than the vertex capacity"},
      {"vertex count above capacity", [](Level& l) { l.visibility.vertexCount = 7; },
       "a vertex count above the vertex capacity"},
      {"saved edge count above capacity", [](Level& l) { l.navigation.savedEdgeCount = 3; },
       "an edge count above the edge capacity"},
      {"obstacle point in polygon 2", [](Level& l) { l.crate.polygons[1] = 2; },
       "an obstacle point in a polygon past the polygon count"},
      {"gate in polygon 2", [](Level& l) { l.gate.polygon = 2; },
       "an unavoidable obstacle in a polygon past the polygon count"},
      {"plane count above capacity", [](Level& l) { l.gate.collisionSet.parts[0].planes.count = 5; },
       "a vector count above its capacity"},
      {"path count above capacity", [](Level& l) { l.root.vertexPath.count = 7; }, "a path count above its capacity"},
      {"root without a visibility graph", [](Level& l) { l.root.visibilityGraph = nullptr; },
       "a root without both graphs"},
      // What a query writes may share no byte with what the checks passed.
      {"polygon search's open list over the radius classes",
       [](Level& l) { l.navigation.pathFinder.open.items = reinterpret_cast<std::int32_t*>(l.radiusClasses.data()); },
       "an array that queries write shares bytes with other records"},
      {"query open list over the graph's open list",
       [](Level& l) { l.queries[0].pathFinder.open.items = l.vertexOpen.data(); },
       "two arrays that queries write share bytes"},
  };
  for (const Case& c : cases) {
    Level level;
    c.spoil(level);
    datacompile::ImageBuffer section;
    ASSERT_TRUE(level.write(&section)) << c.name;
    Level good;
    datacompile::ImageBuffer kept;
    ASSERT_TRUE(good.write(&kept));
    ASSERT_TRUE(import(kept));
    nav::NavigationData* before = mesh()->data();
    testing_output::LogCapture log("nav");
    EXPECT_FALSE(import(section)) << c.name;
    EXPECT_EQ(mesh()->data(), before) << c.name;
    ASSERT_EQ(log.lines.size(), 1u) << c.name;
    EXPECT_NE(log.lines[0].find(c.message), std::string::npos) << c.name << ": " << log.lines[0];
    release(kept);
  }
}

// Arrays shared by many records could make the walk as long as the image
// squared; the walk stops at a budget that honest images never reach.
TEST_F(NavMeshTest, ArraysSharedBetweenManyRecordsAreRefused) {
  Level level;
  std::vector<std::uint32_t> many(20000, 0);
  for (auto& cell : level.cells) {
    cell.polygons.items = many.data();
    cell.polygons.capacity = cell.polygons.count = static_cast<std::uint32_t>(many.size());
  }
  std::vector<nav::Voxel> cells(400, level.cells[0]);
  level.navigation.grid.columns = 20;
  level.navigation.grid.rows = 20;
  level.navigation.grid.cells.items = cells.data();
  level.navigation.grid.cells.capacity = level.navigation.grid.cells.count = 400;
  datacompile::ImageBuffer section;
  ASSERT_TRUE(level.write(&section));
  testing_output::LogCapture log("nav");
  EXPECT_FALSE(import(section));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("arrays shared between records"), std::string::npos) << log.lines[0];
}

TEST_F(NavMeshTest, ATruncatedSectionIsRefusedByItsRelocation) {
  Level level;
  datacompile::ImageBuffer section;
  ASSERT_TRUE(level.write(&section));
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, section.size() / 2, section.size() - 1}) {
    datacompile::ImageBuffer cut;
    ASSERT_TRUE(cut.allocate(size ? size : 1, 16));
    std::memcpy(cut.data(), section.data(), size);
    std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(cut.data(), size, false));
    testing_output::LogCapture log;
    EXPECT_FALSE(mesh()->OnDataImport(nullptr, nav::NavMesh::kVersion, cut.data(), reader.get(), 0, nullptr)) << size;
    EXPECT_FALSE(log.lines.empty()) << size;
  }
  EXPECT_EQ(mesh()->data(), nullptr);
}

TEST_F(NavMeshTest, AReferenceOutOfTheImageIsRefusedByItsRelocation) {
  Level level;
  datacompile::ImageBuffer section;
  ASSERT_TRUE(level.write(&section));
  // The stream form starts with the root's offset; the root's first reference follows its table word.
  std::uint32_t root;
  std::memcpy(&root, section.data(), sizeof root);
  const std::uint64_t far = 0x10000000;
  std::memcpy(section.data() + root + datacompile::detail::memberOffset(&nav::NavigationData::navigationGraph), &far, sizeof far);
  testing_output::LogCapture log;
  EXPECT_FALSE(import(section));
  EXPECT_NE(log.text().find("outside the image"), std::string::npos) << log.text();
  EXPECT_EQ(mesh()->data(), nullptr);
}

}  // namespace
