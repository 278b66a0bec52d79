// levelc's occlusion bake over two rooms joined by a door, its line's
// refusals, and the baked scene imported onto its mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "game/occlusion2/tests/occlusion2_fixture.h"

namespace game::occlusion2 {
namespace {

using occlusiontest::Box;
using occlusiontest::obj;

// Room A is x 0..10, room B x 10..20, the wall between them has a door at
// z 4..6 below a lintel; the crate stands in room B beside the wall.
const char* kRooms = "level rooms\nmesh rooms rooms.obj\nocclusion rooms 2 0 0.1 0 20 2.1 10\n";
// The order of the boxes matters: the test expects the mesh's nodes to be numbered in it.
std::string rooms() {
  return obj({{"wall_low", {9.9f, 0, 0}, {10.1f, 4, 4}},
              {"wall_high", {9.9f, 0, 6}, {10.1f, 4, 10}},
              {"lintel", {9.9f, 3, 4}, {10.1f, 4, 6}},
              {"crate", {14, 0.2f, 3}, {15, 1.2f, 4}}});
}
// The crate is the fourth box of rooms(), and the numbers below it are the two wall parts and the
// lintel.
constexpr std::uint32_t kCrate = 3;

// Does not check the indices, so they must lie inside the grid; the answer is null for a cell
// without data.
const ViewVoxel* cell(const levelc::OcclusionImage& image, std::int32_t x, std::int32_t y, std::int32_t z) {
  const ViewVoxelGrid& g = image.scene.grid;
  return g.voxels.cells[(x * g.sizeY + y) * g.sizeZ + z];
}

using OcclusionBakeTest = occlusiontest::Occlusion2Test;

// Bakes the rooms, checks the grid and three telling cells, then writes the image as a section and
// imports it to see that the same answers come back.
TEST_F(OcclusionBakeTest, ANodeBehindTheWallIsHiddenFromTheFarRoomAndSeenThroughTheDoor) {
  LevelMesh* mesh = loadMesh(kRooms, "rooms.obj", rooms());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(level.occlusion.size(), 1u);
  levelc::OcclusionImage image;
  tools::RunFiles run;
  std::string error;
  ASSERT_TRUE(levelc::buildOcclusionImage(level, 0, folder(), run, &image, &error)) << error;

  const ViewVoxelGrid& grid = image.scene.grid;
  // The occlusion line gives cells of 2 over x 0..20, y 0.1..2.1 and z 0..10, so 10 x 1 x 5 cells,
  // 50 in all.
  EXPECT_EQ(grid.sizeX, 10);
  EXPECT_EQ(grid.sizeY, 1);
  EXPECT_EQ(grid.sizeZ, 5);
  EXPECT_EQ(grid.cellSize, 2.0f);
  EXPECT_FLOAT_EQ(grid.origin.y, 0.1f);
  ASSERT_EQ(grid.voxels.count, 50u);
  EXPECT_EQ(image.scene.occluders.count, 0u);
  ASSERT_EQ(image.scene.mesh.nodeCount, 4u);
  EXPECT_STREQ(image.scene.mesh.meshName, "rooms");
  EXPECT_STREQ(image.scene.mesh.nodes[kCrate].id, "crate");
  // About the node, which levelc puts at its box's centre.
  const SceneNode& crate = image.scene.mesh.nodes[kCrate];
  // The crate is a unit cube, so about its centre it runs from -0.5 to 0.5 and its sphere's radius
  // is the root of 3 x 0.25.
  EXPECT_NEAR(crate.box.min.x, -0.5f, 1e-5f);
  EXPECT_NEAR(crate.box.max.z, 0.5f, 1e-5f);
  EXPECT_NEAR(crate.sphere.radius, std::sqrt(0.75f), 1e-5f);

  // This cell covers x 0..2 and z 0..2. Its most favourable line to the crate, from (2, 2) to (14,
  // 4), crosses x = 10 at z = 3.33, short of the door that begins at 4.
  const ViewVoxel* far = cell(image, 0, 0, 0);
  ASSERT_NE(far, nullptr);
  EXPECT_TRUE(far->contains(kCrate));
  for (std::uint32_t wall = 0; wall < kCrate; ++wall) EXPECT_FALSE(far->contains(wall)) << wall;
  // The cell at x 8..10, z 4..6 lies right before the door. A null entry hides nothing, so it
  // passes as well.
  const ViewVoxel* door = cell(image, 4, 0, 2);
  EXPECT_TRUE(!door || !door->contains(kCrate));
  // Covers x 14..16 and z 2..4, around the crate itself; a cell that hides nothing is left null.
  EXPECT_EQ(cell(image, 7, 0, 1), nullptr) << "nothing is hidden inside the crate's room";

  // The section imports onto the mesh it was baked for.
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(levelc::occlusionSection(image, &bytes, &error)) << error;
  ASSERT_TRUE(importScene(keep(bytes.data(), bytes.size())));
  const Importer::SceneSlot& slot = importer().sceneSlot(0);
  EXPECT_TRUE(slot.hasCells);
  const Scene& loaded = *slot.scene;
  ASSERT_NE(loaded.mesh.runtime, nullptr);
  for (std::uint32_t i = 0; i < 4; ++i) {
    ASSERT_NE(loaded.mesh.nodes[i].runtime, nullptr) << i;
    // Each box has one material and so one render node.
    EXPECT_EQ(loaded.mesh.nodes[i].runtime->filled, 1u) << i;
  }
  EXPECT_TRUE(loaded.grid.voxels.cells[0]->contains(kCrate));
}

TEST_F(OcclusionBakeTest, BadOcclusionLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* line;
    const char* why;
  } cases[] = {
      {"occlusion rooms", "occlusion MESH CELL"},
      {"occlusion rooms 2 0 0 0 1 1", "occlusion MESH CELL"},
      {"occlusion rooms 0", "a cell size above 0"},
      {"occlusion rooms nan", "is not a number"},
      {"occlusion rooms two", "is not a number"},
      {"occlusion rooms 1 0 0 0 -1 1 1", "maximum is not below their minimum"},
  };
  for (const Case& c : cases) {
    levelc::LevelSource source;
    std::string error;
    EXPECT_FALSE(levelc::parseLevel(std::string("level t\nmesh rooms rooms.obj\n") + c.line + "\n", &source, &error))
        << c.line;
    EXPECT_NE(error.find("line 3: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.line << ": " << error;
  }
  // A mesh name that does not exist passes the parser and the mesh build; the bake is what refuses
  // it.
  ASSERT_NE(loadMesh("level t\nmesh rooms rooms.obj\nocclusion hall 1\n", "rooms.obj", rooms()), nullptr);
  levelc::OcclusionImage image;
  tools::RunFiles run;
  std::string error;
  EXPECT_FALSE(levelc::buildOcclusionImage(level, 0, folder(), run, &image, &error));
  EXPECT_EQ(error, "line 3: no mesh \"hall\" to bake the occlusion of");
  // The boxes span 5.1 x 4 x 10, which cells of 0.001 would cut into about 2 x 10^11. The closing
  // 3 is the line the error names.
  level.occlusion[0] = {"rooms", 1e-3f, false, {}, 3};
  EXPECT_FALSE(levelc::buildOcclusionImage(level, 0, folder(), run, &image, &error));
  EXPECT_EQ(error, "line 3: the occlusion cells are too small for the bounds");
}

}  // namespace
}  // namespace game::occlusion2
