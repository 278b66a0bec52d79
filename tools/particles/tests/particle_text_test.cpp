/*
 * Tests the particle text from both sides. The first test writes a section from good text, loads
 * it through the importer and compares fields of the loaded record, along with the texture
 * reference in the written bytes. The second gives parse() one malformed text after another and
 * compares the full error strings, then ends with a text that must pass.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "datacompile/writer/image_buffer.h"
#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "tools/particles/particle_text.h"

namespace {

using tools::particles::ParticleText;

// Two columns and the default single row call for the two frames. The life curves have three
// samples each, while emissionRateCurve has two and speedCurve one, which parse() allows.
const char kFire[] =
    "# a small fire\n"
    "lifetime 1.5\nlifetimeRandom 0.5\nemissionScale 40\ntintColor 0xFF8040FF\n"
    "playMode cycleplaying\nadditiveBlend 1\natlasColumns 2\n"
    "emissionRateCurve 1 1\nspeedCurve 2\n"
    "alphaCurve 0 1 0\nredCurve 1 1 1\ngreenCurve 1 0.5 0\nblueCurve 0 0 0\n"
    "sizeCurve 1 2 3\naccelerationCurve 0 0 -1\n"
    "frame 0 0 16 16\nframe 16 0 16 16 1 1 2 2\n";

TEST(ParticleText, ARecordFromTextLoadsThroughTheImporter) {
  ParticleText fire;
  std::string error;
  ASSERT_TRUE(fire.parse(kFire, "fire.txt", &error)) << error;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(fire.writeSection(0x40, &bytes, &error)) << error;

  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(part::AnimDirectionalParamsImporter::create());
  // The importer works on this aligned copy, so bytes still holds the section as it was written
  // for the texture check below.
  datacompile::ImageBuffer section;
  ASSERT_TRUE(section.allocate(bytes.size(), 16));
  std::memcpy(section.data(), bytes.data(), bytes.size());
  std::unique_ptr<fs::FILE_BIN_READER> reader(
      fs::FILE_BIN_READER::createOnMemory(section.data(), section.size(), false));
  ASSERT_TRUE(part::AnimDirectionalParamsImporter::get()->OnDataImport(nullptr, 22, section.data(), reader.get(), 0,
                                                                        nullptr));
  // The section's first four bytes give the offset of the record from the section's start.
  std::uint32_t root;
  std::memcpy(&root, section.data(), sizeof root);
  const auto* p = reinterpret_cast<const part::AnimDirectionalParams*>(section.data() + root);
  EXPECT_EQ(p->lifetime, 1.5f);
  EXPECT_EQ(p->tintColor, 0xFF8040FFu);
  // The text spells the mode in lower case, so this also covers the name lookup ignoring case.
  EXPECT_EQ(p->playMode, 2);
  // The margins 1 1 2 2 are read as top, bottom, left, right, so left is the third number.
  EXPECT_EQ(p->atlasFrames[1].marginLeft, 2);
  // No text line sets curveTable. After the import it has one entry for each life curve sample,
  // and entry 1 carries the second greenCurve sample, 0.5.
  ASSERT_NE(p->curveTable, nullptr);
  EXPECT_EQ(p->curveTable->count, 3u);
  EXPECT_EQ(p->curveTable->frames[1].green, 0.5f);
  EXPECT_EQ(p->speedCurve->values[0], 2);
  // The section holds the texture section's reference; without a loader to
  // resolve it the handle is left empty.
  std::uintptr_t stored;
  // The slot's offset is measured in the imported copy and then used in the written bytes, as both
  // have the same layout.
  std::memcpy(&stored, bytes.data() + (reinterpret_cast<const std::byte*>(&p->texture) - section.data()),
              sizeof stored);
  EXPECT_EQ(stored, 0x40u);
  EXPECT_TRUE(p->texture.isEmpty());
  reader->Seek(0, fs::FS_SEEK_SET);
  // The section is released while its importer still exists, and the two instances then go in the
  // reverse order of their creation.
  part::AnimDirectionalParamsImporter::get()->OnRelease(nullptr, 22, section.data(), reader.get(), 0);
  part::AnimDirectionalParamsImporter::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

TEST(ParticleText, MalformedLinesAreRefusedWithTheirLine) {
  // About the smallest text parse() accepts: one sample for each life curve and one frame for the
  // default 1 x 1 atlas.
  const std::string curves =
      "alphaCurve 1\nredCurve 1\ngreenCurve 1\nblueCurve 1\nsizeCurve 1\naccelerationCurve 1\nframe 0 0 1 1\n";
  // Errors at p:0 come from the checks on the whole record. The empty curve case starts with a
  // blank line to show that blank lines are counted.
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"unknown", "glow 1\n", "p:1: unknown line \"glow\""},
      {"not a number", "lifetime fast\n", "p:1: lifetime takes a number"},
      {"not whole", "atlasRows 1.5\n", "p:1: atlasRows takes a whole number"},
      {"colour", "tintColor -1\n", "p:1: tintColor takes a colour 0xAARRGGBB"},
      {"empty curve", "\nsizeCurve\n", "p:2: sizeCurve takes its samples"},
      {"short frame", "frame 1 2 3\n", "p:1: frame takes x, y, width, height and maybe four margins"},
      {"no life curves", "frame 0 0 1 1\n", "p:0: the six life curves need one length"},
      {"lengths differ", curves + "alphaCurve 1 2\n", "p:0: the six life curves need one length"},
      {"too few frames", curves + "atlasColumns 2\n", "p:0: atlasColumns x atlasRows frames are needed"},
      {"mode with two names", "playMode Playing Again\n", "p:1: playMode takes a name"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh object, because parse() adds frames to those already held.
    ParticleText t;
    std::string error;
    EXPECT_FALSE(t.parse(c.text, "p", &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  ParticleText plain;
  std::string error;
  // Shows that the cases built on curves fail because of the line they add and not because of the
  // shared text.
  EXPECT_TRUE(plain.parse(curves, "p", &error)) << error;
}

}  // namespace
