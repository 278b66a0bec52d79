// Grass and rubbish blocks of a level's text: their lines, the decals they
// scatter, the grid, and the demo's sections through the scene loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fs/tests/temp_dir.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/material/material.h"
#include "tools/levelc/decal_sections.h"
#include "tools/levelc/level_source.h"
#include "tools/levelc/tests/harbour_fixture.h"

namespace levelc {
namespace {

// The grass block sets its values explicitly, and the rubbish block gives only a ground and a
// prototype, which shows that the other lines may be left out. Both kinds land in the same list in
// the order of the text, told apart by the grass flag.
TEST(DecalSourceTest, ABlockTakesItsLinesUpToEnd) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\nmesh g g.obj\ngrass\n ground g lawn\n density 2.5\n seed 9\n prototype t.obj blade\n"
                         " prototype u.obj leaf\n scale 0.5 2\n turn 0 3\n tint 0.25 1\n cell 6\n recovery 4\n hold 2\n"
                         " distance 30\n strength 0.5\nend\nrubbish\n ground g lawn\n prototype c.obj tin\nend\n",
                         &level, &error))
      << error;
  ASSERT_EQ(level.decals.size(), 2u);
  const DecalSource& grass = level.decals[0];
  EXPECT_TRUE(grass.grass);
  EXPECT_EQ(grass.ground.at(0), (std::pair<std::string, std::string>{"g", "lawn"}));
  EXPECT_EQ(grass.prototypes.size(), 2u);
  EXPECT_FLOAT_EQ(grass.density, 2.5f);
  EXPECT_EQ(grass.seed, 9u);
  EXPECT_FLOAT_EQ(grass.scale[1], 2);
  EXPECT_FLOAT_EQ(grass.tint[0], 0.25f);
  EXPECT_FLOAT_EQ(grass.cell, 6);
  // Gathered into an array so that one loop compares them; a failure prints the index, 0 for
  // recovery up to 3 for strength.
  const float named[4] = {grass.recovery, grass.hold, grass.distance, grass.strength};
  const float expected[4] = {4, 2, 30, 0.5f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(named[i], expected[i]) << i;
  EXPECT_FALSE(level.decals[1].grass);
}

// Each text holds one mistake. Faults within a line are reported at that line, a missing ground or
// prototype only at the block's end line, and a block that is never closed by the line that opened
// it.
TEST(DecalSourceTest, BadBlocksAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"level a\ngrass lawn\n", "line 2: grass alone on its line"},
      {"level a\ngrass\n ground g x\n", "the block of line 2 has no end"},
      {"level a\ngrass\n prototype t.obj x\nend\n", "line 4: no ground line"},
      {"level a\nrubbish\n ground g x\nend\n", "line 4: no prototype line"},
      {"level a\nrubbish\n cell 4\n", "line 3: cell is a grass line"},
      {"level a\ngrass\n scale 2 1\n", "line 3: scale: LO above HI"},
      {"level a\ngrass\n turn 0\n", "line 3: turn LO HI"},
      {"level a\ngrass\n density -1\n", "line 3: density takes one number"},
      {"level a\ngrass\n cell 0\n", "line 3: cell: the size is above 0"},
      {"level a\ngrass\n seed x\n", "line 3: seed: \"x\" is not a number"},
      {"level a\nrubbish\n shader\n", "line 3: shader LIST"},
      {"level a\ngrass\n height 3\n", "line 3: no grass line \"height\""},
      {"level a\ngrass\n ground g x\n prototype t.obj y\nend now\n", "line 5: end alone on its line"},
      {"level a\ngrass\n ground g x\n prototype t.obj y\nend\ngrass\n", "line 6: a second grass block"},
  };
  for (const auto& c : cases) {
    LevelSource level;
    std::string error;
    EXPECT_FALSE(parseLevel(c.text, &level, &error)) << c.text;
    // Looks for the expected words anywhere in the message, so text around them may change without
    // breaking the test.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

// A 10 x 10 lawn at y 0 (its front up), a face of it turned down and a
// paving that is not ground, beside a two-blade tuft.
class DecalScatterTest : public ::testing::Test {
 protected:
  // The two upper lawn triangles, 1 2 3 and 2 4 3, run clockwise seen from above, and that winding
  // counts as facing up here; 5 7 6 runs the other way at y -1. The paving lies at y 0 over part
  // of the lawn, so decals wrongly placed on it would show only in the total. Keep the areas if
  // you edit this: the tests rely on 100 square metres of usable lawn.
  void SetUp() override {
    dir.write("ground.mtl", "newmtl lawn\nnewmtl paving\nnewmtl blade\n");
    dir.write("ground.obj",
              "mtllib ground.mtl\no lawn\nv 0 0 0\nv 10 0 0\nv 0 0 10\nv 10 0 10\nv 0 -1 0\nv 10 -1 0\nv 0 -1 10\n"
              "usemtl lawn\nf 1 2 3\nf 2 4 3\nf 5 7 6\nusemtl paving\nf 1 2 4\n");
    dir.write("tuft.obj", "mtllib ground.mtl\no t\nv -0.1 0 0\nv 0.1 0 0\nv 0 0.5 0\nusemtl blade\nf 1 3 2\n");
    std::string error;
    ASSERT_TRUE(parseLevel("level a\nmesh g ground.obj\ngrass\n ground g lawn\n density 2\n seed 5\n"
                           " prototype tuft.obj blade\n scale 0.5 2\n turn 0 3\n tint 0.25 1\n cell 3\nend\n",
                           &level, &error))
        << error;
  }
  // Scatters the level's first block as it stands at the call, so a test changes level.decals[0]
  // and calls this again. The run is new each time and carries nothing over.
  bool scatter(DecalImages* out, std::string* error) {
    tools::RunFiles run;
    return scatterDecals(level.decals[0], level, dir.path(), run, out, error);
  }

  TempDir dir;
  LevelSource level;
};

// Scatters twice with seed 5 and once with seed 6. The first two must agree byte for byte, so a
// level built again from the same text gets the same decals, while the third must differ.
TEST_F(DecalScatterTest, ASeedPlacesItsDecalsOnTheGroundAlike) {
  DecalImages first, again, other;
  std::string error;
  ASSERT_TRUE(scatter(&first, &error)) << error;
  ASSERT_TRUE(scatter(&again, &error)) << error;
  level.decals[0].seed = 6;
  ASSERT_TRUE(scatter(&other, &error)) << error;
  // 50 square metres a triangle at 2 a square metre; nothing on the face turned down.
  ASSERT_EQ(first.decals.size(), 200u);
  ASSERT_EQ(again.decals.size(), 200u);
  EXPECT_EQ(std::memcmp(first.decals.data(), again.decals.data(), 200 * sizeof(first.decals[0])), 0);
  // The third result's count is not asserted, so the comparison stops at the shorter list and
  // cannot read past its end.
  EXPECT_NE(std::memcmp(first.decals.data(), other.decals.data(), std::min(first.decals.size(), other.decals.size()) *
                                                                          sizeof(first.decals[0])),
            0);
  for (const auto& d : first.decals) {
    EXPECT_TRUE(d.position[0] >= 0 && d.position[0] <= 10 && d.position[2] >= 0 && d.position[2] <= 10);
    // Exactly 0, which rules out the lawn face at y -1.
    EXPECT_EQ(d.position[1], 0.0f);
    EXPECT_EQ(d.up[1], 1.0f);
    // The limits are those of the block's scale, turn and tint lines in SetUp.
    EXPECT_TRUE(d.a >= 0.5f && d.a <= 2 && d.b >= 0 && d.b <= 3 && d.c >= 0.25f && d.c <= 1);
    EXPECT_EQ(d.prototype, 0u);
  }
  EXPECT_EQ(first.prototypes.at(0).decalCount, 200u);
}

TEST_F(DecalScatterTest, TheGridHoldsEachDecalInItsCellSortedByCell) {
  DecalImages images;
  std::string error;
  ASSERT_TRUE(scatter(&images, &error)) << error;
  const auto& g = images.grid;
  // The lawn is flat, so a single layer of cells is enough in height.
  EXPECT_EQ(g.counts[1], 1u);
  ASSERT_EQ(g.cellCount, g.counts[0] * g.counts[1] * g.counts[2]);
  // Running total of the decals in the cells seen so far, which is also where the next filled cell
  // must begin.
  std::uint32_t covered = 0;
  for (std::uint32_t c = 0; c < g.cellCount; ++c) {
    const auto& cell = g.cells[c];
    // An empty cell is compared with itself, so its start is left open. Counts of 3, 0 and 2 need
    // starts of 0, anything and 3.
    EXPECT_EQ(cell.first, cell.count ? covered : cell.first) << "cells follow one another: " << c;
    for (std::uint32_t i = cell.first; i < cell.first + cell.count; ++i) {
      const auto& d = g.decals.decals[i];
      std::uint32_t at[3];
      // Works the cell out again from the position. The clamp is for decals on the far border:
      // with 4 cells of 2.5 from 0, a position of 10 divides to 4 and belongs to cell 3.
      for (int k = 0; k < 3; ++k)
        at[k] = std::min(g.counts[k] - 1, static_cast<std::uint32_t>((d.position[k] - g.origin[k]) / g.cellSize[k]));
      EXPECT_EQ(g.cellIndex(at[0], at[1], at[2]), c);
      // The cell's radius must reach each decal in it, measured from the cell's centre.
      float d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (d.position[k] - cell.centre[k]) * (d.position[k] - cell.centre[k]);
      EXPECT_LE(std::sqrt(d2), cell.radius);
    }
    covered += cell.count;
  }
  // Together with the check on the starts this shows that the cells share out all 200 decals with
  // no gap and no overlap.
  EXPECT_EQ(covered, 200u);
  EXPECT_EQ(g.decals.decalCount, 200u);
}

// Spoils one setting at a time and keeps the rest valid, so that each message can come only from
// the setting under test.
TEST_F(DecalScatterTest, UnknownGroundAndPrototypesAreReported) {
  const struct {
    const char* ground;
    const char* prototype;
    const char* error;
  } cases[] = {
      {"h", "blade", "no mesh \"h\" for the ground"},
      {"g", "leaf", "tuft.obj: no material \"leaf\""},
  };
  for (const auto& c : cases) {
    // Both settings are replaced in every round, so the bad name of one case does not leak into
    // the next.
    level.decals[0].ground = {{c.ground, "lawn"}};
    level.decals[0].prototypes = {{"tuft.obj", c.prototype}};
    DecalImages images;
    std::string error;
    EXPECT_FALSE(scatter(&images, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  level.decals[0].ground = {{"g", "gravel"}};
  // The loop ended with the unknown material "leaf"; a good prototype is put back so that only the
  // ground is wrong.
  level.decals[0].prototypes = {{"tuft.obj", "blade"}};
  DecalImages images;
  std::string error;
  EXPECT_FALSE(scatter(&images, &error));
  EXPECT_NE(error.find("has no \"gravel\" triangles"), std::string::npos) << error;
  level.decals[0].ground = {{"g", "lawn"}};
  // 100 square metres at this density would be 1e11 decals, more than a 32-bit count can hold, and
  // the scatter has to refuse instead of trying.
  level.decals[0].density = 1e9f;
  EXPECT_FALSE(scatter(&images, &error));
  EXPECT_NE(error.find("decals"), std::string::npos) << error;
}

// With a shader list each prototype draws its material's triangles from the
// block's geometry file in a material of the kind's program; a list that
// cannot be had refuses the block.
TEST_F(DecalScatterTest, AShaderListGivesThePrototypesTheirMeshesAndMaterials) {
  level.decals[0].shader = VEL_SHADER_SPEC;
  DecalImages images;
  std::string error;
  ASSERT_TRUE(scatter(&images, &error)) << error;
  ASSERT_EQ(images.protos.size(), 1u);
  const game::rubbish_grass::DecalPrototype& p = images.prototypes.at(0);
  // The prototype points into the same DecalImages object, as does the geometry handle below, so
  // images has to outlive any use of p.
  ASSERT_EQ(p.proto, &images.protos[0]);
  EXPECT_EQ(p.proto->geometry, &images.geometryRecord.handle);
  EXPECT_STREQ(images.geometryRecord.name, "scenes/a/grass_decals.geo");
  // The tuft is a single triangle, hence three vertices and three indices.
  EXPECT_EQ(p.proto->vertexCount, 3u);
  EXPECT_EQ(p.proto->indexCount, 3u);
  EXPECT_EQ(p.proto->layout.stride, 32u);
  ASSERT_NE(p.material, nullptr);
  EXPECT_EQ(p.material->getShader(), images.shader->shader());
  float height[4] = {};
  // The tuft's highest vertex is at y 0.5, and that height has to reach the material's parameter.
  // Only the first of the four floats is checked.
  ASSERT_TRUE(p.material->getFloatArray(p.material->getParamIndex("TuftHeight"), height, 4));
  EXPECT_FLOAT_EQ(height[0], 0.5f) << "the tuft's top";
  EXPECT_EQ(p.material->getPassState(0, gfx::Material::kCullWord), 0u) << "blades show both sides";
  BuiltDecals built;
  tools::RunFiles run;
  // Builds the same block once more, this time to the end, to see that the geometry file comes out
  // under the name the record refers to.
  ASSERT_TRUE(buildDecals(level.decals[0], level, dir.path(), run, &built, &error)) << error;
  EXPECT_EQ(built.geometryFileName, "grass_decals.geo");
  EXPECT_FALSE(built.geometryFile.empty());

  // The error must name the list that could not be had, so that the level's author can find the
  // line.
  level.decals[0].shader = "no_such_list.xml";
  DecalImages refused;
  EXPECT_FALSE(scatter(&refused, &error));
  EXPECT_NE(error.find("no_such_list.xml"), std::string::npos) << error;
}

// Adds nothing to the harbour fixture; it only gives the test below a suite name of its own.
class DemoDecalsTest : public leveltest::HarbourSceneTest {};

TEST_F(DemoDecalsTest, TheHarboursGrassAndRubbishLoadWithTheScene) {
  // The importers are asked for their data only after the scene has loaded, and the reports are
  // printed if it has not.
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  const game::GrassImporter& grass = *game::GrassImporter::get();
  ASSERT_NE(grass.grid(), nullptr);
  EXPECT_GT(grass.grid()->decals.decalCount, 100u);
  EXPECT_FLOAT_EQ(grass.parameters()->drawDistance, 40);
  ASSERT_NE(game::RubbishImporter::get()->decals(), nullptr);
  EXPECT_GT(game::RubbishImporter::get()->decals()->decalCount, 0u);
  // Both kinds' prototypes draw from the geometry file beside the scene.
  for (const game::rubbish_grass::Decals* decals : {&grass.grid()->decals, game::RubbishImporter::get()->decals()}) {
    ASSERT_EQ(decals->prototypeCount, 1u);
    const gfx::InstanceProto* proto = decals->prototypes[0].proto;
    ASSERT_NE(proto, nullptr);
    // A geometry handle that is set may still lead nowhere, so it is resolved as well.
    EXPECT_NE(gfx::geo::resolveGeometry(proto->geometry), nullptr);
    EXPECT_NE(decals->prototypes[0].material, nullptr);
  }
  // Releasing the scene must also clear the importer's grid. Pointers taken from it above are not
  // to be used past this point.
  handle.reset();
  EXPECT_EQ(grass.grid(), nullptr);
}

}  // namespace
}  // namespace levelc
