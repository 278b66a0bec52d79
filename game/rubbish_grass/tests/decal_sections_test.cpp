// The grass and rubbish images: their layouts, and their sections through
// the scene loader, well-formed and damaged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "datacompile/tests/type_expectations.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "game/rubbish_grass/tests/decal_fixture.h"
#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

namespace rg = game::rubbish_grass;
using game::GrassImporter;
using game::RubbishImporter;

using typetest::crc;
using typetest::expect;

TEST(DecalDataTest, EveryTypeHasItsThirtyTwoBitSizeAndTheCrcOfItsName) {
  typetest::expectTypes({
      expect<rg::Decal>("game::rubbish_grass::Decal", 48),
      expect<rg::DecalPrototype>("game::rubbish_grass::DecalPrototype", 16),
      expect<rg::Decals>("game::rubbish_grass::Decals", 16),
      expect<rg::DecalsVoxel>("game::rubbish_grass::DecalsVoxel", 32),
      expect<rg::DecalsVoxels>("game::rubbish_grass::DecalsVoxels", 64),
      expect<rg::GrassParameters>("game::rubbish_grass::GrassParameters", 16),
  });
  // In layout32 a pointer takes 4 bytes, so renderRecord follows two pointers and a count at 4 + 4
  // + 4 = 12. counts holds three 4-byte values from 48, which puts margin at 60, the last 4 of the
  // 64 bytes.
  const datacompile::Layout& l32 = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOffsetOf(&rg::Decal::prototype, l32), 36);
  EXPECT_EQ(datacompile::layoutOffsetOf(&rg::DecalPrototype::renderRecord, l32), 12);
  EXPECT_EQ(datacompile::layoutOffsetOf(&rg::DecalsVoxel::first, l32), 20);
  EXPECT_EQ(datacompile::layoutOffsetOf(&rg::DecalsVoxels::decals, l32), 8);
  EXPECT_EQ(datacompile::layoutOffsetOf(&rg::DecalsVoxels::counts, l32), 48);
  EXPECT_EQ(datacompile::layoutOffsetOf(&rg::DecalsVoxels::margin, l32), 60);
}

// Two stream-form images one after the other in one section.
template <typename A, typename B>
std::vector<std::uint8_t> twoImages(const A& first, const B& second) {
  datacompile::ImageWriter a;
  a.add(&first);
  datacompile::ImageBuffer ia;
  EXPECT_TRUE(a.writeStream(ia, 0, &first));
  auto* first8 = reinterpret_cast<const std::uint8_t*>(ia.data());
  std::vector<std::uint8_t> out(first8, first8 + ia.size());
  datacompile::ImageWriter b;
  b.add(&second);
  datacompile::ImageBuffer ib;
  // The second image is written at offset out.size(), the place it will have in the section,
  // rather than at 0 and moved afterwards.
  EXPECT_TRUE(b.writeStream(ib, out.size(), &second));
  auto* second8 = reinterpret_cast<const std::uint8_t*>(ib.data());
  // ib.size() counts the stretch ahead of the image too, so copying starts out.size() bytes in;
  // the section's leading bytes are the first image, already in out.
  out.insert(out.end(), second8 + out.size(), second8 + ib.size());
  return out;
}

template <typename T>
std::vector<std::uint8_t> oneImage(const T& root) {
  datacompile::ImageWriter w;
  w.add(&root);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(tools::scene::imageSection(w, &root, &out));
  return out;
}

// Loads one section at a time through a written scene file. handle keeps the loaded scene alive,
// and resetting it releases the section's images.
class DecalSectionTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(GrassImporter::create());
    ASSERT_TRUE(RubbishImporter::create());
  }
  void TearDown() override {
    // The scene goes first: releasing it makes the importers drop their images, so both must still
    // exist at this point.
    handle.reset();
    RubbishImporter::destroy();
    GrassImporter::destroy();
    SceneTest::TearDown();
  }
  // Answers the load result, 0 on success. A scene from an earlier call is released first, so a
  // grid or decals found afterwards come from this load. Version 7 is the one the importers
  // accept.
  std::int32_t loadSection(const char* type, std::vector<std::uint8_t> bytes, std::uint32_t version = 7) {
    handle.reset();
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("decals.dat");
    std::uint16_t s = w.addSection({type, version, f, 0, {}, std::move(bytes)});
    w.setRootDependencies({s});
    write(w, "decals/level.sbf");
    return load("decals/level.sbf");
  }
  // A 2 x 2 x 1 grid of four tufts without meshes, so nothing needs a device.
  rg::DecalsVoxels* sampleGrid() {
    // With cells of 2, x = 0.5 and 1.5 fall in cell 0, 2.5 and 3.5 in cell 1; cells 2 and 3 stay
    // empty.
    for (float x : {0.5f, 1.5f, 2.5f, 3.5f}) builder.add(x, 0.5f, 0.5f);
    prototypes.assign(1, rg::DecalPrototype{nullptr, nullptr, 0, nullptr});
    return builder.build(prototypes);
  }

  rg::GrassParameters parameters{3, 1, 40, 0.8f};
  rgtest::GridBuilder builder{2, 2, 1, 2.0f};
  std::vector<rg::DecalPrototype> prototypes;
};

TEST_F(DecalSectionTest, AGrassSectionLoadsBothImagesUntilTheSceneGoes) {
  rg::DecalsVoxels* grid = sampleGrid();
  ASSERT_EQ(loadSection("Grass", twoImages(parameters, *grid)), 0) << reports.text();
  GrassImporter& grass = *GrassImporter::get();
  ASSERT_NE(grass.grid(), nullptr);
  EXPECT_FLOAT_EQ(grass.parameters()->drawDistance, 40);
  EXPECT_EQ(grass.grid()->decals.decalCount, 4u);
  EXPECT_EQ(grass.grid()->cells[1].count, 2u);
  // The tuft at 2.5 is at the touch itself and takes the full 0.8; its neighbours 1 away get half,
  // and the largest value is the answer.
  EXPECT_FLOAT_EQ(grass.trample({2.5f, 0.5f, 0.5f, 0}, 0.5f), 0.8f) << "a tuft without a mesh still bends";
  handle.reset();
  EXPECT_EQ(grass.grid(), nullptr) << "released with its section";
  EXPECT_EQ(grass.trample({2.5f, 0.5f, 0.5f, 0}, 0.5f), 0.0f);

  ASSERT_EQ(loadSection("Grass", twoImages(parameters, *grid)), 0) << "a released section loads again: " << reports.text();
  EXPECT_NE(grass.grid(), nullptr);
}

TEST_F(DecalSectionTest, ARubbishSectionLoadsItsImageUntilTheSceneGoes) {
  rg::Decal decals[2] = {};
  // Index 4 lies past the single prototype. The load still succeeds: such an index is no reason to
  // refuse the section.
  decals[1].prototype = 4;
  rg::DecalPrototype prototype{nullptr, nullptr, 2, nullptr};
  rg::Decals image{1, &prototype, 2, decals};
  ASSERT_EQ(loadSection("Rubbish", oneImage(image)), 0) << reports.text();
  ASSERT_NE(RubbishImporter::get()->decals(), nullptr);
  EXPECT_EQ(RubbishImporter::get()->decals()->decalCount, 2u);
  EXPECT_EQ(RubbishImporter::get()->drawOf(0), nullptr) << "a prototype without a mesh gets no record";
  handle.reset();
  EXPECT_EQ(RubbishImporter::get()->decals(), nullptr);
}

TEST_F(DecalSectionTest, ARubbishImageWithoutTheArraysItCountsIsRefused) {
  rg::Decal decal{};
  rg::DecalPrototype prototype{nullptr, nullptr, 1, nullptr};
  // Each image lacks exactly one array while its count stays 1, so a check of one array can't
  // stand in for a check of the other.
  for (rg::Decals image : {rg::Decals{1, nullptr, 1, &decal}, rg::Decals{1, &prototype, 1, nullptr}}) {
    EXPECT_NE(loadSection("Rubbish", oneImage(image)), 0);
    EXPECT_EQ(RubbishImporter::get()->decals(), nullptr);
  }
}

TEST_F(DecalSectionTest, OtherVersionsAreRefused) {
  rg::DecalsVoxels* grid = sampleGrid();
  for (std::uint32_t version : {6u, 8u}) {
    EXPECT_NE(loadSection("Grass", twoImages(parameters, *grid), version), 0);
    EXPECT_EQ(GrassImporter::get()->grid(), nullptr);
    rg::Decals image{1, prototypes.data(), 0, nullptr};
    EXPECT_NE(loadSection("Rubbish", oneImage(image), version), 0);
    EXPECT_EQ(RubbishImporter::get()->decals(), nullptr);
  }
}

TEST_F(DecalSectionTest, MalformedGrassImagesAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(rg::DecalsVoxels&);
    std::size_t cut = 0;  // bytes taken off the section's end
  };
  // The sample has 4 decals and 4 cells. first 3 with count 2 ends at 5; 0xFFFFFFFF + 2 wraps to 1
  // in 32 bits and would look in range; counts of 2 x 2 x 2 ask for 8 cells; 0x10000 cubed is
  // 2^48, whose low 32 bits are 0, so a 32-bit product would pass as small.
  const Case cases[] = {
      {"a cell's decals past the decals", [](rg::DecalsVoxels& g) { g.cells[3].first = 3, g.cells[3].count = 2; }},
      {"a cell range that wraps in 32 bits", [](rg::DecalsVoxels& g) { g.cells[0].first = 0xFFFFFFFFu, g.cells[0].count = 2; }},
      {"fewer cells than the counts name", [](rg::DecalsVoxels& g) { g.counts[2] = 2; }},
      {"counts whose product passes 32 bits", [](rg::DecalsVoxels& g) { g.counts[0] = g.counts[1] = g.counts[2] = 0x10000; }},
      {"a cell size that is not a number", [](rg::DecalsVoxels& g) { g.cellSize[1] = std::nanf(""); }},
      {"an infinite cell size", [](rg::DecalsVoxels& g) { g.cellSize[0] = INFINITY; }},
      {"the grid image cut short", [](rg::DecalsVoxels&) {}, 40},
      {"no cell array for its count", [](rg::DecalsVoxels& g) { g.cells = nullptr; }},
      {"no decal array for its count", [](rg::DecalsVoxels& g) { g.decals.decals = nullptr; }},
      {"no prototype array for its count", [](rg::DecalsVoxels& g) { g.decals.prototypes = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh builder each time: add appends to the decals already there, and build keeps counts
    // and cellSize as they are, so damage to them would carry over into the next case.
    builder = rgtest::GridBuilder{2, 2, 1, 2.0f};
    rg::DecalsVoxels* grid = sampleGrid();
    c.damage(*grid);
    std::vector<std::uint8_t> bytes = twoImages(parameters, *grid);
    // The grid image is second in the section, so bytes cut from the end are the grid's; a cut of
    // 0 leaves the section whole.
    bytes.resize(bytes.size() - c.cut);
    EXPECT_NE(loadSection("Grass", bytes), 0);
    EXPECT_EQ(GrassImporter::get()->grid(), nullptr);
  }
}

}  // namespace
