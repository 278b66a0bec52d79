// The static shadow grid: its sections through the importer, the mapping of
// points to cells, the grids refused, and levelc's bake and picture form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "datacompile/writer/image_buffer.h"
#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"
#include "game/ports/static_shadows.h"
#include "game/static_shadows/static_shadows_importer.h"
#include "tools/levelc/static_shadows_bake.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace game {
namespace {

using levelc::ShadowImage;

// A grid of width x height cells whose value at column c and row r is 10 r + c + 1.
void numbered(ShadowImage* image, std::uint32_t width, std::uint32_t height, float minX, float minZ, float maxX,
              float maxZ) {
  image->values.clear();
  // Cells are pushed row by row, the order the grid is read in. A 4 x 3 grid holds 1 to 4, 11 to
  // 14 and 21 to 24, so a sampled value tells which cell it came from.
  for (std::uint32_t r = 0; r < height; ++r)
    for (std::uint32_t c = 0; c < width; ++c) image->values.push_back(static_cast<char>(10 * r + c + 1));
  image->grid = {};
  image->grid.values.count = static_cast<std::uint32_t>(image->values.size());
  // The grid points into the image's own vector, so this comes after the last push_back: growth
  // could move the storage and leave the pointer stale.
  image->grid.values.items = image->values.data();
  image->grid.width = width;
  image->grid.height = height;
  image->grid.minX = minX;
  image->grid.minZ = minZ;
  image->grid.maxX = maxX;
  image->grid.maxZ = maxZ;
}

// One section as the scene loader hands it over: relocated in place.
struct LoadedSection {
  // The reader is created over these bytes, so they are declared first and thereby destroyed after
  // it.
  datacompile::ImageBuffer bytes;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
};

// Runs the importer on sections made in memory. The import class is created before the importer
// and destroyed after it, and written sections are kept until TearDown because a loaded grid still
// uses their bytes.
class StaticShadowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(StaticShadowsImporter::create());
  }
  void TearDown() override {
    // Sections that were refused or already released are released here as well; the importer
    // ignores an address that is not the loaded one.
    for (auto& s : sections_) release(*s);
    sections_.clear();
    StaticShadowsImporter::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }

  // Turns the image into section bytes with levelc and keeps a copy that the importer may relocate
  // in place. The fixture owns the result.
  LoadedSection* write(const ShadowImage& image) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(levelc::shadowSection(image, &bytes, &error)) << error;
    auto s = std::make_unique<LoadedSection>();
    EXPECT_TRUE(s->bytes.allocate(bytes.size(), 16));
    std::memcpy(s->bytes.data(), bytes.data(), bytes.size());
    s->reader.reset(fs::FILE_BIN_READER::createOnMemory(s->bytes.data(), s->bytes.size(), false));
    // The vector holds pointers, so a section returned earlier stays valid when a later write()
    // makes the vector grow.
    sections_.push_back(std::move(s));
    return sections_.back().get();
  }
  // Offers the section to the importer, with the current version unless a test passes another. The
  // reader is rewound first, so one section can be offered several times.
  bool import(LoadedSection& s, std::uint32_t version = StaticShadowsImporter::kVersion) {
    s.reader->Seek(0, fs::FS_SEEK_SET);
    return importer().OnDataImport(nullptr, version, s.bytes.data(), s.reader.get(), 0, nullptr);
  }
  void release(LoadedSection& s) {
    importer().OnRelease(nullptr, StaticShadowsImporter::kVersion, s.bytes.data(), s.reader.get(), 0);
  }
  StaticShadowsImporter& importer() { return *StaticShadowsImporter::get(); }

 private:
  std::vector<std::unique_ptr<LoadedSection>> sections_;
};

TEST_F(StaticShadowsTest, PointsMapToTheirCellsAndOutsideIsLit) {
  ShadowImage image;
  numbered(&image, 4, 3, 0, 0, 8, 6);  // cells of 2 x 2
  ASSERT_TRUE(import(*write(image)));
  // NaN and 1e30 have no integer cell index, and converting them to one is undefined in C++, so
  // they must come out as lit without such a conversion.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Point (3, 3) lies 1.5 cells in on both axes: column 1, row 1, value 10 + 1 + 1 = 12. Just
  // below the minimum, -0.5 / 2 = -0.25 still counts as cell 0, as truncation toward zero gives,
  // while -2.5 / 2 = -1.25 is outside. The maximum is exclusive: 8 / 2 = 4 is past the last
  // column, 3.
  struct Case {
    const char* name;
    float x, z;
    int value;
  } cases[] = {
      {"first cell", 1, 1, 1},
      {"slightly left of minimum x", -0.5f, 1, 1},
      {"slightly before minimum z", 1, -0.5f, 1},
      {"a whole cell left", -2.5f, 1, 255},
      {"a whole cell before", 1, -2.5f, 255},
      {"exactly maximum x", 8, 1, 255},
      {"exactly maximum z", 1, 6, 255},
      {"last column", 7.9f, 1, 4},
      {"last row", 1, 5.9f, 21},
      {"far corner", 7.9f, 5.9f, 24},
      {"inner cell", 3, 3, 12},
      {"NaN x", nan, 1, 255},
      {"NaN z", 1, nan, 255},
      {"far away", 1e30f, 1, 255},
      {"far before", -1e30f, -1e30f, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(ports::sampleStaticShadow(c.x, c.z), c.value) << c.name;
}

TEST_F(StaticShadowsTest, UnloadedIsLitEverywhereAndOnlyVersionFourLoads) {
  // The importer is installed from SetUp on, so the lit answer comes from its grid() being null
  // and not from an empty port.
  for (float x : {-100.0f, 0.0f, 3.0f, 1e20f}) EXPECT_EQ(ports::sampleStaticShadow(x, 1), 255);
  EXPECT_EQ(ports::staticShadows(), &importer());
  ShadowImage image;
  numbered(&image, 4, 3, 0, 0, 8, 6);
  LoadedSection* section = write(image);
  // The version is compared before the data is touched, so the same section can still be loaded
  // after these two refusals.
  EXPECT_FALSE(import(*section, 3));
  EXPECT_FALSE(import(*section, 5));
  EXPECT_FALSE(importer().loaded());
  EXPECT_EQ(ports::sampleStaticShadow(1, 1), 255);
  ASSERT_TRUE(import(*section));
  EXPECT_EQ(ports::sampleStaticShadow(1, 1), 1);
  release(*section);
  EXPECT_FALSE(importer().loaded());
  EXPECT_EQ(ports::sampleStaticShadow(1, 1), 255);
}

TEST_F(StaticShadowsTest, OneGridAtATime) {
  ShadowImage first, second;
  numbered(&first, 4, 3, 0, 0, 8, 6);
  // Both grids cover the same bounds, so one point tells them apart: x 7 is column 3 of the first
  // grid (value 4) but column 1 of the second, whose cells are 4 wide (value 2).
  numbered(&second, 2, 2, 0, 0, 8, 6);
  LoadedSection* a = write(first);
  LoadedSection* b = write(second);
  ASSERT_TRUE(import(*a));
  EXPECT_FALSE(import(*b)) << "a second grid while one is loaded";
  // The refused section's release leaves the loaded grid alone.
  release(*b);
  EXPECT_TRUE(importer().loaded());
  EXPECT_EQ(ports::sampleStaticShadow(7, 1), 4);
  release(*a);
  // The second section was turned away before its data was loaded, so it is still fit for import
  // once the place is free.
  ASSERT_TRUE(import(*b));
  EXPECT_EQ(ports::sampleStaticShadow(7, 1), 2);
}

TEST_F(StaticShadowsTest, MalformedGridsAreRefused) {
  // Each case starts from a good 4 x 3 grid and spoils one property, so a refusal can be put down
  // to that property.
  struct Case {
    const char* name;
    void (*spoil)(ShadowImage&);
  } cases[] = {
      {"one value short",
       [](ShadowImage& i) {
         // This leaves 11 values for 12 cells. The grid keeps its own count, which has to be
         // lowered too; pop_back does not move the storage, so the items pointer stays good.
         i.values.pop_back();
         i.grid.values.count = static_cast<std::uint32_t>(i.values.size());
       }},
      {"minimum x equal to maximum", [](ShadowImage& i) { i.grid.maxX = i.grid.minX; }},
      {"minimum z above maximum", [](ShadowImage& i) { i.grid.minZ = i.grid.maxZ + 1; }},
      {"width 0", [](ShadowImage& i) { i.grid.width = 0; }},
      {"height 0", [](ShadowImage& i) { i.grid.height = 0; }},
      {"a NaN bound", [](ShadowImage& i) { i.grid.minX = std::numeric_limits<float>::quiet_NaN(); }},
      {"an infinite bound", [](ShadowImage& i) { i.grid.maxZ = std::numeric_limits<float>::infinity(); }},
      // 65536 x 65536 is 0 in 32 bits.
      {"a cell count past 32 bits",
       [](ShadowImage& i) {
         // Only 12 values are present, but a 32-bit product of 0 would let them pass. The check
         // multiplies in 64 bits and compares 4294967296 with 12.
         i.grid.width = 65536;
         i.grid.height = 65536;
       }},
  };
  for (const Case& c : cases) {
    ShadowImage image;
    numbered(&image, 4, 3, 0, 0, 8, 6);
    c.spoil(image);
    // write() expects the section to be made even from a spoiled grid, so it is the import that
    // has to refuse it.
    EXPECT_FALSE(import(*write(image))) << c.name;
    EXPECT_FALSE(importer().loaded()) << c.name;
    EXPECT_EQ(ports::sampleStaticShadow(1, 1), 255) << c.name;
  }
}

// A 20 x 20 plane at y 0 about the origin and a 2 m box standing on it.
levelc::GroundMesh planeAndBox() {
  levelc::GroundMesh g;
  auto vertex = [&](float x, float y, float z) {
    g.vertices.insert(g.vertices.end(), {x, y, z});
    return static_cast<std::uint32_t>(g.vertices.size() / 3 - 1);
  };
  // Corners are given in order round the edge; the quad is split along its a-c diagonal into two
  // triangles of the same winding.
  auto quad = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    g.indices.insert(g.indices.end(), {a, b, c, a, c, d});
  };
  quad(vertex(-10, 0, -10), vertex(-10, 0, 10), vertex(10, 0, 10), vertex(10, 0, -10));
  std::uint32_t v[8];
  // The bits of k pick the corner: 1 for x, 2 for y, 4 for z. Corner 6 is (-1, 2, 1).
  for (int k = 0; k < 8; ++k) v[k] = vertex(k & 1 ? 1.0f : -1.0f, k & 2 ? 2.0f : 0.0f, k & 4 ? 1.0f : -1.0f);
  const std::uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
  for (const auto& f : faces) quad(v[f[0]], v[f[1]], v[f[2]], v[f[3]]);
  return g;
}

TEST(StaticShadowBake, ABoxShadowsTheGroundAwayFromTheLight) {
  ShadowImage image;
  std::string error;
  // The light 45 degrees up toward +z: the shadow falls toward -z, from the
  // box's face at z -1 to 1.95 beyond it (the rays start 0.05 up).
  ASSERT_TRUE(levelc::bakeShadows(planeAndBox(), 0.5f, 100, 0, 45, &image, &error)) << error;
  const auto& g = image.grid;
  // The plane is 20 units wide and a cell 0.5, which gives 40 cells each way.
  ASSERT_EQ(g.width, 40u);
  ASSERT_EQ(g.height, 40u);
  EXPECT_EQ(g.minX, -10.0f);
  EXPECT_EQ(g.maxZ, 10.0f);
  int shaded = 0, lit = 0;
  for (std::uint32_t r = 0; r < g.height; ++r)
    for (std::uint32_t c = 0; c < g.width; ++c) {
      float x0 = -10 + 0.5f * c, x1 = x0 + 0.5f, z0 = -10 + 0.5f * r, z1 = z0 + 0.5f;
      auto value = static_cast<std::uint8_t>(image.values[r * g.width + c]);
      // Only cells wholly inside or clearly outside the shadow are judged; those that touch or
      // cross its edge are left out. Cells under the box with z0 above -1 count as outside, so
      // they are expected to be lit.
      bool inside = x0 >= -1 && x1 <= 1 && z0 >= -2.95f && z1 <= -1;
      bool outside = x1 < -1 || x0 > 1 || z1 < -2.95f || z0 > -1;
      if (inside) {
        EXPECT_EQ(value, 100) << x0 << ", " << z0;
        ++shaded;
      } else if (outside) {
        EXPECT_EQ(value, 255) << x0 << ", " << z0;
        ++lit;
      }
    }
  // The counts make sure the loop judged something. Full rows start at z -2.5, -2 and -1.5; the
  // one at -3 crosses the edge at -2.95. Of 1600 cells 30 are not outside, which leaves 1570 lit.
  EXPECT_EQ(shaded, 12);  // 4 columns by 3 rows
  EXPECT_GT(lit, 1500);
  levelc::GroundMesh none;
  EXPECT_FALSE(levelc::bakeShadows(none, 0.5f, 100, 0, 45, &image, &error));
}

std::string png(int width, int height, int channels, const std::vector<unsigned char>& pixels) {
  std::string out;
  // The writer hands its output to the callback, which appends, so the picture is complete however
  // many calls deliver it. The last argument is the row stride, here without padding.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
      &out, width, height, channels, pixels.data(), width * channels);
  return out;
}

TEST(StaticShadowPicture, PixelsBecomeCellsRowForRow) {
  const std::vector<unsigned char> pixels = {0, 50, 100, 150, 200, 250};
  ShadowImage image;
  std::string error;
  // The order is minimum x, minimum z, maximum x, maximum z.
  const float bounds[4] = {-3, -2, 3, 2};
  ASSERT_TRUE(levelc::shadowsFromPicture("grey.png", png(3, 2, 1, pixels), bounds, &image, &error)) << error;
  EXPECT_EQ(image.grid.width, 3u);
  EXPECT_EQ(image.grid.height, 2u);
  EXPECT_EQ(image.grid.minX, -3.0f);
  EXPECT_EQ(image.grid.maxZ, 2.0f);
  ASSERT_EQ(image.values.size(), pixels.size());
  // The cast back to unsigned matters for the values above 127: where char is signed, 150 is held
  // as -106.
  for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(static_cast<unsigned char>(image.values[i]), pixels[i]);
  // A valid picture with three channels is refused for its format. Its message is checked before
  // the next call can write to the same string.
  EXPECT_FALSE(levelc::shadowsFromPicture("rgb.png", png(1, 1, 3, {1, 2, 3}), bounds, &image, &error));
  EXPECT_NE(error.find("not an 8-bit grey picture"), std::string::npos) << error;
  EXPECT_FALSE(levelc::shadowsFromPicture("junk.png", "not a picture", bounds, &image, &error));
}

}  // namespace
}  // namespace game
