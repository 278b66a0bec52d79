/*
 * Checks how a particle parameter record is loaded from a section image, along with its stored
 * layout and the play mode names. An import test fills a Record, and import() writes it to a
 * section in memory, hands that to the importer and returns a pointer into the section's own
 * bytes. The loaded record is therefore good only until the next import() or release(). One
 * release() matches each successful import, and it must come before the importer is destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/tests/log_capture.h"
#include "datacompile/type/layout.h"
#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/particle/tests/particle_records.h"
#include "tools/image_writer/image_writer.h"

namespace {

using parttest::Record;

class ParamsImporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(part::AnimDirectionalParamsImporter::create());
  }
  void TearDown() override {
    // Must come first, as release() calls the importer that the next line destroys.
    release();
    part::AnimDirectionalParamsImporter::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }
  // Writes the record as a section and imports it; the loaded record or null.
  part::AnimDirectionalParams* import(const Record& record, std::uint32_t version = 22) {
    // The section buffer is about to be written again, so the record loaded before has to be given
    // back while its bytes are still there.
    release();
    datacompile::ImageWriter writer;
    writer.add(&record.params);
    if (!record.frames.empty()) writer.add(record.frames.data(), record.frames.size());
    if (!writer.writeStream(section_, 0, &record.params)) return nullptr;
    reader_.reset(fs::FILE_BIN_READER::createOnMemory(section_.data(), section_.size(), false));
    if (!importer()->OnDataImport(nullptr, version, section_.data(), reader_.get(), 0, nullptr)) {
      // After a refusal imported_ stays false, so release() makes no OnRelease call for this
      // section.
      reader_.reset();
      return nullptr;
    }
    imported_ = true;
    std::uint32_t offset;
    // The first four bytes of the section hold the record's offset from the section's start.
    std::memcpy(&offset, section_.data(), sizeof offset);
    return reinterpret_cast<part::AnimDirectionalParams*>(section_.data() + offset);
  }
  void release() {
    if (!imported_) return;
    // The import was given this reader too, so it is put back at the start of the section for the
    // release.
    reader_->Seek(0, fs::FS_SEEK_SET);
    // The version can be fixed, since 22 is the one the importer accepts.
    importer()->OnRelease(nullptr, 22, section_.data(), reader_.get(), 0);
    imported_ = false;
  }
  static part::AnimDirectionalParamsImporter* importer() { return part::AnimDirectionalParamsImporter::get(); }

  datacompile::ImageBuffer section_;
  std::unique_ptr<fs::FILE_BIN_READER> reader_;
  bool imported_ = false;
};

// Sizes and offsets are worked out for four-byte pointers, whatever the test itself is built for,
// because that is how the records are stored. The frame pointer at 0xB4 is byte 180 of 188.
TEST(ParticleRecords, HaveTheirSizesInTheFourByteLayout) {
  EXPECT_EQ(datacompile::layoutOf<part::AnimDirectionalParams>(datacompile::layout32()).size, 188u);
  EXPECT_EQ(datacompile::layoutOf<part::AnimDirectionalParticleFrame>(datacompile::layout32()).size, 32u);
  EXPECT_EQ(datacompile::layoutOf<math::spline::UniformSpline>(datacompile::layout32()).size, 12u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&part::AnimDirectionalParams::texture, datacompile::layout32()), 0x94);
  EXPECT_EQ(datacompile::layoutOffsetOf(&part::AnimDirectionalParams::atlasFrames, datacompile::layout32()), 0xB4);
}

// An unknown, empty or null name gives mode 0, the same as "Playing".
TEST(ParticleRecords, PlayModesByNameLetterCaseAside) {
  struct Case {
    const char* name;
    std::int32_t mode;
  } cases[] = {{"Playing", 0},        {"reverseplaying", 1}, {"cycleplaying", 2}, {"CYCLEREVERSEPLAYING", 3},
               {"CycleWithReversePlaying", 4}, {"", 0},      {"Looping", 0},      {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(part::playModeByName(c.name), c.mode) << (c.name ? c.name : "null");
}

TEST_F(ParamsImporterTest, OtherVersionsAreRefusedWithTheMessage) {
  Record record;
  // The versions directly below and above the accepted one, so neither older nor newer data gets
  // through.
  for (std::uint32_t version : {21u, 23u}) {
    testing_output::LogCapture log;
    EXPECT_EQ(import(record, version), nullptr) << version;
    EXPECT_NE(log.text().find("Wrong AnimDirectionalParams version"), std::string::npos) << log.text();
  }
  EXPECT_NE(import(record, 22), nullptr);
}

TEST_F(ParamsImporterTest, FiveSamplesGiveSixFramesTheLastTwoEqual) {
  Record record(5);
  const std::size_t order[] = {Record::kRed, Record::kGreen, Record::kBlue, Record::kAlpha, Record::kSize,
                               Record::kAcceleration};
  for (std::size_t k = 0; k < 6; ++k) {
    std::vector<float> v;
    // The tens tell the curve and the units the sample, so a value in the wrong place shows where
    // it came from. Sample 2 is 2 for red, 12 for green and 52 for acceleration.
    for (int i = 0; i < 5; ++i) v.push_back(static_cast<float>(10 * k + i));
    record.setCurve(order[k], v);
  }
  part::AnimDirectionalParams* loaded = import(record);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->curveTable, nullptr);
  EXPECT_EQ(loaded->curveTable->count, 5u);
  const part::ParticleCurveFrame* f = loaded->curveTable->frames;
  // The frames must start on a 16-byte boundary, wherever the section itself lies in memory.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f) % 16, 0u);
  const float two[] = {f[2].red, f[2].green, f[2].blue, f[2].alpha, f[2].size, f[2].acceleration, f[2].zero};
  const float expected[] = {2, 12, 22, 32, 42, 52, 0};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(two[k], expected[k]) << k;
  // The count stays 5, yet a sixth frame follows that repeats the fifth byte for byte.
  EXPECT_EQ(std::memcmp(&f[5], &f[4], sizeof f[4]), 0);
  EXPECT_EQ(f[4].red, 4);
}

// Each case spoils one thing in an otherwise good record; the import must then return null and log
// a message that names the section.
TEST_F(ParamsImporterTest, RecordsTheTablesCannotBeBuiltFromAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(Record&);
  } cases[] = {
      {"no alpha curve", [](Record& r) { r.curves[Record::kAlpha].reset(), r.link(); }},
      {"no acceleration curve", [](Record& r) { r.curves[Record::kAcceleration].reset(), r.link(); }},
      {"lengths differ", [](Record& r) { r.setCurve(Record::kBlue, {1, 1, 1}); }},
      {"no samples", [](Record& r) {
         // These curves are emptied together, so their lengths still agree with one another and it
         // is the lack of samples that counts.
         for (std::size_t c = Record::kAlpha; c <= Record::kAcceleration; ++c) r.setCurve(c, {});
       }},
      {"no frame", [](Record& r) { r.frames.clear(), r.link(); }},
      {"frames past the image", [](Record& r) { r.params.atlasColumns = 4, r.params.atlasRows = 1000; }},
      {"no frame counted", [](Record& r) { r.params.atlasColumns = 0; }},
  };
  for (const Case& c : cases) {
    // A new record for each case, so the damage of one does not carry over to the next.
    Record record;
    c.damage(record);
    testing_output::LogCapture log;
    EXPECT_EQ(import(record), nullptr) << c.name;
    EXPECT_NE(log.text().find("AnimDirectionalParams section"), std::string::npos) << c.name << ": " << log.text();
  }
}

TEST_F(ParamsImporterTest, FramesAndCurvesLoadInPlace) {
  Record record;
  record.frames = {{0, 0, 8, 8, 0, 0, 0, 0}, {8, 0, 8, 8, 1, 2, 3, 4}};
  // Two columns, so that both frames listed above are counted.
  record.params.atlasColumns = 2;
  // Has to follow the change to frames, as the assignment may have moved the vector's storage.
  record.link();
  record.params.playMode = 3;
  part::AnimDirectionalParams* loaded = import(record);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->playMode, 3);
  // The second frame is checked at its first and last fields, which would show a wrong stride or
  // field order.
  EXPECT_EQ(loaded->atlasFrames[1].x, 8);
  EXPECT_EQ(loaded->atlasFrames[1].marginRight, 4);
  ASSERT_NE(loaded->speedCurve, nullptr);
  EXPECT_EQ(loaded->speedCurve->values[1], 1);
  EXPECT_TRUE(loaded->texture.isEmpty());
}

}  // namespace
