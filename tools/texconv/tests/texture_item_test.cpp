/*
 * Checks the texture record, its import and the command-line tool without drawing. The layout test
 * pins the 32-bit form of the record byte by byte. The fixture's tests write scene and pixel files
 * into a mounted folder, load them and look at the record, the reported messages and the calls and
 * live resources of a recording device. Spoiled input is made either by changing the converted
 * picture before it is written or by patching the bytes of the finished scene file. The last test
 * runs the tool as a separate process and compares its files with the library's output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datamng/ext_pointer_table.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "platform/gpu/recording_device.h"
#include "texture_scene.h"
#include "tools/image_writer/image_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

namespace gpu = platform::gpu;
using gfx::tex::win32::Texture;
using texconvtest::testPicture;
using texconvtest::TextureScene;
using tools::texconv::Converted;

TEST(TextureRecordTest, The32BitRecordIs28BytesInItsStatedOrder) {
  // Sizes and offsets are computed for a 32-bit layout, whatever the pointer size of the machine
  // running the test.
  const datacompile::Layout l = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<gfx::tex::Texture>(l).size, 12u);
  EXPECT_EQ(datacompile::layoutOf<Texture>(l).size, 28u);
  const struct {
    const char* field;
    std::int64_t at, expected;
  } offsets[] = {
      {"width", datacompile::layoutOffsetOf(&Texture::width, l), 4},
      {"height", datacompile::layoutOffsetOf(&Texture::height, l), 6},
      {"name", datacompile::layoutOffsetOf(&Texture::name, l), 8},
      {"format", datacompile::layoutOffsetOf(&Texture::format, l), 12},
      {"cube", datacompile::layoutOffsetOf(&Texture::cube, l), 16},
      {"mipLevels", datacompile::layoutOffsetOf(&Texture::mipLevels, l), 17},
      {"deviceTexture", datacompile::layoutOffsetOf(&Texture::deviceTexture, l), 20},
      {"pixels", datacompile::layoutOffsetOf(&Texture::pixels, l), 24},
  };
  for (const auto& o : offsets) EXPECT_EQ(o.at, o.expected) << o.field;

  // The writer lays the record out so: a 28-byte block with the fields in place.
  Texture record(0x1234, 0x0567, "t", gpu::FMT_DXT5, true, 9);
  datacompile::ImageWriter writer(l);
  writer.add(&record);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  // offsetOf gives the position of the record within the written image, so `b` indexes the
  // record's own bytes and b[4] is its width.
  std::int64_t at = writer.offsetOf(&record);
  ASSERT_GT(at, 0);
  const auto* b = reinterpret_cast<const std::uint8_t*>(image.data()) + at;
  std::uint32_t size, format;
  // The block's size is read from byte 8 of the image, not from the record. memcpy avoids relying
  // on the alignment of either address.
  std::memcpy(&size, reinterpret_cast<const std::uint8_t*>(image.data()) + 8, 4);
  std::memcpy(&format, b + 12, 4);
  EXPECT_EQ(size, 28u);
  // The low byte comes first: 0x1234 is stored as 0x34, 0x12.
  EXPECT_EQ(b[4] | b[5] << 8, 0x1234);
  EXPECT_EQ(b[6] | b[7] << 8, 0x0567);
  EXPECT_EQ(format, static_cast<std::uint32_t>(gpu::FMT_DXT5));
  EXPECT_EQ(b[16], 1);
  EXPECT_EQ(b[17], 9);
  // Bytes 20 to 27 are the device texture and pixel handle, which are filled at run time and must
  // be written as 0.
  for (int i = 20; i < 28; ++i) EXPECT_EQ(b[i], 0) << i;
}

class TexItemTest : public ::testing::Test {
 protected:
  Converted argb(std::uint32_t width, std::uint32_t height, bool mips = true) {
    Converted c;
    std::string error;
    tools::texconv::Options options;
    options.mips = mips;
    EXPECT_TRUE(tools::texconv::convert({testPicture(width, height)}, options, &c, &error)) << error;
    return c;
  }
  // Picks the level uploads out of the recorded calls, one entry for each, so the size of the
  // result is the number of levels loaded.
  std::vector<std::string> loads() const {
    std::vector<std::string> out;
    for (const std::string& c : fake.calls())
      if (c.rfind("loadLevel", 0) == 0) out.push_back(c);
    return out;
  }

  // Declared before `scene` so that it is destroyed after it: the scene's destructor still
  // releases textures on this device.
  gpu::RecordingDevice fake;
  TextureScene scene{&fake};
};

TEST_F(TexItemTest, ARecordMadeByTexconvLoadsEveryLevelAndItsReleaseUnloadsThePixels) {
  std::uint32_t live = fake.liveResources();
  scene.write(argb(4, 2), "maps/grass.tex");
  ASSERT_EQ(scene.load("maps/grass.tex"), 0) << scene.reports.text();
  Texture* t = scene.texture();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "maps/grass.tex");
  EXPECT_EQ(t->width, 4u);
  EXPECT_EQ(t->height, 2u);
  EXPECT_EQ(t->mipLevels, 3u);
  EXPECT_TRUE(t->deviceTexture);
  EXPECT_EQ(gfx::tex::getDeviceTexture(t), t->deviceTexture);
  // A 4x2 picture has the levels 4x2, 2x1 and 1x1, or 8 + 2 + 1 pixels of 4 bytes: 44 bytes in
  // three uploads. They belong to one device texture, so the live count below rises by 1, not 3.
  EXPECT_EQ(loads().size(), 3u);
  EXPECT_TRUE(t->pixels.isResolved());
  EXPECT_GE(t->pixels.getSize(), (8u + 2u + 1u) * 4u);
  EXPECT_EQ(fake.liveResources(), live + 1);

  // Dropping the loader destroys the record, which must give back both the device texture and its
  // hold on the pixel data.
  scene.scene.reset();
  EXPECT_EQ(fake.liveResources(), live);
  datamng::ExtPointerData after("maps/grass.tex");
  EXPECT_FALSE(after.isResolved());  // the last handle went with the record
}

TEST_F(TexItemTest, AnotherKindIsDeclined) {
  // The pixel data is written as usual, so the kind is the only thing wrong with this section.
  scene.write(argb(2, 2), "a.tex", true, tools::texconv::kTexItemKind + 1);
  EXPECT_NE(scene.load("a.tex"), 0);
  EXPECT_EQ(scene.texture(), nullptr);
  EXPECT_NE(scene.reports.text().find("declined"), std::string::npos) << scene.reports.text();
}

TEST_F(TexItemTest, OnlyImportedTexturesAreHandedOut) {
  scene.write(argb(2, 2), "a.tex");
  ASSERT_EQ(scene.load("a.tex"), 0) << scene.reports.text();
  // Three references are tried: 0, the entry just before the texture's, and the texture's own.
  // Only the last may give a handle.
  EXPECT_TRUE(gfx::tex::TextureItemImporter::getTexture(scene.context(), 0).isEmpty());
  // The root section is no "TexItem".
  std::uint32_t root = scene.reference - sbf2::kSectionEntrySize;
  EXPECT_TRUE(gfx::tex::TextureItemImporter::getTexture(scene.context(), root).isEmpty());
  EXPECT_FALSE(gfx::tex::TextureItemImporter::getTexture(scene.context(), scene.reference).isEmpty());
}

// Each record lies about its pixels in one way; the section still loads, with
// no device texture, no read past the data and the reason reported.
TEST_F(TexItemTest, MalformedRecordsGetNoDeviceTexture) {
  const struct {
    const char* name;
    // Changes the converted picture before it is written, so the scene file itself is well formed
    // and just its record disagrees with the pixels.
    void (*spoil)(Converted&);
    bool withData;
    const char* reason;
  } cases[] = {
      {"levels past the data", [](Converted& c) { c.levels = 3; }, true, "levels past the pixel data"},
      {"one row short", [](Converted& c) { c.pixels.resize(c.pixels.size() - 8 * 4); }, true,
       "levels past the pixel data"},
      {"unknown format", [](Converted& c) { c.format = gpu::FMT_X8R8G8B8; }, true, "format"},
      {"zero width", [](Converted& c) { c.width = 0; }, true, "zero size"},
      {"zero height", [](Converted& c) { c.height = 0; }, true, "zero size"},
      {"cube not square", [](Converted& c) { c.cube = true; }, true, "not square"},
      {"no pixel data", [](Converted&) {}, false, "cannot be loaded"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An 8x4 picture with one level holds 32 * 4 = 128 bytes. Claiming three levels would need 128
    // + 32 + 8 = 168, and cutting a row of 8 pixels leaves 96; both must be noticed.
    Converted t = argb(8, 4, false);
    c.spoil(t);
    // The folder outlives each round, so a name of its own keeps the case without pixel data from
    // finding a file left by an earlier one.
    std::string name = "bad" + std::to_string(n++) + ".tex";
    scene.write(t, name, c.withData);
    std::uint32_t live = fake.liveResources();
    // Cleared so that the reason searched for below must come from this case.
    scene.reports.lines.clear();
    ASSERT_EQ(scene.load(name), 0) << scene.reports.text();
    ASSERT_NE(scene.texture(), nullptr);
    EXPECT_FALSE(scene.texture()->deviceTexture);
    EXPECT_EQ(fake.liveResources(), live);
    EXPECT_NE(scene.reports.text().find(c.reason), std::string::npos) << scene.reports.text();
    scene.scene.reset();
  }
}

TEST_F(TexItemTest, WhatASectionStoresInTheRunTimeSlotsIsIgnored) {
  scene.write(argb(2, 2), "slots.tex");
  // The record's run-time slots, 0 as written, become garbage: find the record by its fields.
  const datacompile::Layout native = datacompile::nativeLayout();
  auto offset = [&](auto member) { return static_cast<std::size_t>(datacompile::layoutOffsetOf(member, native)); };
  std::string primary = scene.dir.read("slots.tex.sbf");
  std::size_t record = std::string::npos;
  // Width 2 and height 2 are neighbouring 16-bit fields, so the record shows up as the bytes 02 00
  // 02 00. The same bytes may occur elsewhere, so a hit counts only if the low byte of the format,
  // at its distance from the width, matches too; otherwise the search moves on by one byte.
  for (std::size_t at = primary.find(std::string("\x02\x00\x02\x00", 4)); at != std::string::npos && record == std::string::npos;
       at = primary.find(std::string("\x02\x00\x02\x00", 4), at + 1)) {
    std::size_t base = at - offset(&Texture::width);
    if (base + offset(&Texture::format) + 4 <= primary.size() &&
        static_cast<std::uint8_t>(primary[base + offset(&Texture::format)]) == gpu::FMT_A8R8G8B8)
      record = base;
  }
  ASSERT_NE(record, std::string::npos);
  // The garbage is non-zero, so an importer that trusted the stored slots would take them for a
  // live texture and handle.
  for (std::size_t field : {offset(&Texture::deviceTexture), offset(&Texture::pixels)})
    std::memset(&primary[record + field], 0x5A, 4);
  scene.dir.write("slots.tex.sbf", primary);
  ASSERT_EQ(scene.load("slots.tex"), 0) << scene.reports.text();
  ASSERT_NE(scene.texture(), nullptr);
  // Both slots must hold what the import made: a device texture, and a pixel handle that carries
  // the record's name.
  EXPECT_TRUE(scene.texture()->deviceTexture);
  EXPECT_STREQ(scene.texture()->pixels.getName(), "slots.tex");
  scene.scene.reset();
}

// The command line makes what the library makes; bad invocations say why.
TEST_F(TexItemTest, TheCommandLineToolWritesWhatItsLibraryWrites) {
  tools::texconv::Picture p = testPicture(4, 4, 5);
  std::string png = scene.dir / "in.png";
  // Creates the `maps` folder through a dummy file, so that it exists when the tool writes there.
  scene.dir.write("maps/.keep", "");
  // The last argument is the row stride: 4 pixels of 4 bytes.
  ASSERT_TRUE(stbi_write_png(png.c_str(), 4, 4, 4, p.rgba.data(), 16));
  auto run = [&](const std::string& args) {
    // Error output goes to a file that each run overwrites, so err.txt holds the messages of the
    // latest run.
    std::string command = std::string(TEXCONV) + " " + args + " 2>" + (scene.dir / "err.txt");
    int status = std::system(command.c_str());
    // std::system returns a wait status, from which the exit code must be extracted; -1 stands for
    // a tool that did not exit normally and matches no expected status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run("--format rgb565 --name maps/cli.tex --scene " + (scene.dir / "maps/cli.tex.sbf") + " --data " +
                (scene.dir / "maps/cli.tex") + " " + png),
            0)
      << scene.dir.read("err.txt");
  Converted c;
  std::string error;
  tools::texconv::Options options;
  options.format = gpu::FMT_R5G6B5;
  // Converts the picture in memory, not the PNG, so equal files also show that the tool read the
  // PNG without changing a pixel.
  ASSERT_TRUE(tools::texconv::convert({p}, options, &c, &error)) << error;
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(tools::texconv::writePixelFile(c, "maps/cli.tex", &data, &error)) << error;
  EXPECT_EQ(scene.dir.read("maps/cli.tex"), std::string(data.begin(), data.end()));
  // Also stores the section's reference in the fixture. The tool ran in another process, and
  // texture() needs that reference to find the record in the tool's file.
  ASSERT_TRUE(tools::texconv::writeScene(c, "maps/cli.tex", &data, &error, &scene.reference)) << error;
  EXPECT_EQ(scene.dir.read("maps/cli.tex.sbf"), std::string(data.begin(), data.end()));
  ASSERT_EQ(scene.load("maps/cli.tex"), 0) << scene.reports.text();
  ASSERT_NE(scene.texture(), nullptr);
  EXPECT_EQ(scene.texture()->format, gpu::FMT_R5G6B5);
  EXPECT_TRUE(scene.texture()->deviceTexture);

  const struct {
    std::string args;
    // 2 is a command line the tool rejects, 1 a picture it could not load. Each of these runs ends
    // before the outputs are committed, so the names `a` and `b` are never written.
    int status;
    const char* says;
  } bad[] = {
      {"--name x --scene a --data b", 2, "one picture"},
      {"--scene a --data b " + png, 2, "--name"},
      {"--format dxt9 --name x --scene a --data b " + png, 2, "unknown format"},
      {"--name x --scene a --data b " + (scene.dir / "missing.png"), 1, "missing.png"},
      {"--name x --scene a --data b " + png + " " + png, 2, "six for a cube"},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(run(b.args), b.status) << b.args;
    EXPECT_NE(scene.dir.read("err.txt").find(b.says), std::string::npos) << scene.dir.read("err.txt");
  }
}

}  // namespace
