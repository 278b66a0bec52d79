/*
 * Checks how the sun system takes in, refuses and gives back "Sun" sections. The fixture writes a
 * sun with two lens flares into a byte buffer, may patch or shorten it, and hands it to
 * OnDataImport through a memory reader. A section remembers whether its import succeeded, so that
 * release() calls OnRelease just for those and once per import. Tests reserve sections_ for as
 * many sections as they write, because write() returns a reference into that vector and growth
 * would invalidate it.
 */
#include "gfx/sfx/sun_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "datacompile/type/layout.h"
#include "fs/streams/file_bin_reader.h"
#include "gfx/sfx/sun.h"
#include "tools/image_writer/image_writer.h"

namespace sfx {
namespace {

// Bytes in front of the image in a written section. The writer's offsets count from the image, so
// a position in Section::bytes is this plus the offset.
constexpr std::size_t kImageStart = 16;

// One written "Sun" section and what the importer made of it.
struct Section {
  // Bytes and reader stay together until release, since OnRelease is passed the same two objects
  // that the import was.
  datacompile::ImageBuffer bytes;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
  bool imported = false;
};

class SunSystemTest : public ::testing::Test {
 protected:
  // The import class is created before the sun system, and TearDown takes them down in the
  // opposite order. The two flares differ in position and color, so a test can tell that the
  // second record was read and not the first one twice.
  void SetUp() override {
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(SunSystem::create());
    sun_.direction[2] = 1;
    sun_.sunSize = 2;
    sun_.color = 0xFFFFE0C0;
    flares_[0].position = 0.25f;
    flares_[1].position = 0.75f;
    flares_[1].color = 0x80FF0000;
    sun_.lensFlares = flares_;
    sun_.lensFlareCount = 2;
  }
  void TearDown() override {
    // Sections go first: release() calls through SunSystem::get(), which needs the system to be
    // there still.
    for (Section& s : sections_) release(s);
    SunSystem::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }

  // The section of the test's sun, written as the scene writer does.
  Section& write() {
    sections_.emplace_back();
    Section& s = sections_.back();
    datacompile::ImageWriter writer;
    writer.add(&sun_);
    writer.add(flares_, 2);
    EXPECT_TRUE(writer.writeStream(s.bytes, 0, &sun_));
    // Position of lensFlareCount in the bytes: image start, plus the sun's offset in the image,
    // plus the member's offset in the host's own struct. Tests overwrite the count here after
    // writing, so the flare records in the image stay two whatever the count says.
    countAt_ = kImageStart + static_cast<std::size_t>(writer.offsetOf(&sun_)) +
               static_cast<std::size_t>(reinterpret_cast<char*>(&sun_.lensFlareCount) - reinterpret_cast<char*>(&sun_));
    lastFlareTextureAt_ = kImageStart + static_cast<std::size_t>(writer.offsetOf(&flares_[1])) +
                          static_cast<std::size_t>(reinterpret_cast<char*>(&flares_[1].texture) -
                                                   reinterpret_cast<char*>(&flares_[1]));
    return s;
  }
  // A size of 0 stands for the whole section. A smaller size shortens just what the reader offers;
  // the buffer keeps its full length, so a cut section is noticed through the reader and not
  // through the data pointer.
  bool import(Section& s, std::uint32_t version = SunSystem::kVersion, std::size_t size = 0) {
    s.reader.reset(fs::FILE_BIN_READER::createOnMemory(s.bytes.data(), size ? size : s.bytes.size(), false));
    s.imported = SunSystem::get()->OnDataImport(nullptr, version, s.bytes.data(), s.reader.get(), 0, nullptr);
    return s.imported;
  }
  void release(Section& s) {
    if (!s.imported) return;
    // The import has read from this reader, so it is put back to the start before the release
    // reads the section again.
    s.reader->Seek(0, fs::FS_SEEK_SET);
    SunSystem::get()->OnRelease(nullptr, SunSystem::kVersion, s.bytes.data(), s.reader.get(), 0);
    // Cleared so that a section released inside a test is not released a second time by TearDown.
    s.imported = false;
  }

  Sun sun_{};
  LensFlare flares_[2];
  std::vector<Section> sections_;
  std::size_t countAt_ = 0;
  std::size_t lastFlareTextureAt_ = 0;
};

// The sizes are computed for a layout with four-byte pointers, so they hold on a 64-bit host too.
// Sun's flare pointer sits at 48, right where the 48 bytes of SunParams end, and 16 further bytes
// bring the record to 64.
TEST(SunRecords, KeepTheirSizesInTheFourByteLayout) {
  EXPECT_EQ(datacompile::layoutOf<SunParams>(datacompile::layout32()).size, 48u);
  EXPECT_EQ(datacompile::layoutOf<Sun>(datacompile::layout32()).size, 64u);
  EXPECT_EQ(datacompile::layoutOf<LensFlare>(datacompile::layout32()).size, 20u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&Sun::lensFlares, datacompile::layout32()), 48);
  EXPECT_EQ(datacompile::layoutOffsetOf(&Sun::occlusionQueries, datacompile::layout32()), 56);
  EXPECT_EQ(datacompile::layoutOffsetOf(&LensFlare::position, datacompile::layout32()), 4);
}

TEST_F(SunSystemTest, ALoadedSunKeepsItsFlaresAndGetsTwoQueries) {
  sections_.reserve(1);
  ASSERT_TRUE(import(write()));
  SunSystem& system = *SunSystem::get();
  ASSERT_EQ(system.count, 1u);
  const Sun& loaded = *system.suns[0];
  EXPECT_EQ(loaded.color, 0xFFFFE0C0u);
  ASSERT_EQ(loaded.lensFlareCount, 2u);
  EXPECT_EQ(loaded.lensFlares[1].position, 0.75f);
  EXPECT_EQ(loaded.lensFlares[1].color, 0x80FF0000u);
  // The writer was given no query memory, so a pointer here comes from the import. The check
  // covers the pointer, not how many queries stand behind it.
  EXPECT_NE(loaded.occlusionQueries, nullptr);
  release(sections_[0]);
  EXPECT_EQ(system.count, 0u);
}

TEST_F(SunSystemTest, OtherVersionsAreDeclined) {
  sections_.reserve(3);
  // The versions on either side of the accepted 1. The log capture lives for one round, so each
  // version has to produce its own message.
  for (std::uint32_t version : {0u, 2u}) {
    testing_output::LogCapture log;
    EXPECT_FALSE(import(write(), version)) << version;
    EXPECT_NE(log.text().find("version"), std::string::npos) << log.text();
  }
  EXPECT_TRUE(import(write(), 1));
}

// Each case spoils a freshly written section in one way and expects a logged refusal. A refused
// section keeps imported false, so TearDown does not release it.
TEST_F(SunSystemTest, MalformedSectionsAreRefused) {
  const struct {
    const char* what;
    std::uint32_t flareCount;  // 0: as written
    std::size_t size;          // 0: whole
    bool zeroed;
  } cases[] = {{"truncated", 0, 40, false},
               {"cut in the flares", 0, 0, false},
               {"more flares than the image holds", 1000, 0, false},
               {"a huge flare count", 0xFFFFFFFF, 0, false},
               {"all zero", 0, 0, true}};
  sections_.reserve(std::size(cases));
  for (const auto& c : cases) {
    Section& s = write();
    std::size_t size = c.size;
    // This size depends on the length of the written section, so it cannot stand in the table; the
    // table's 0 is replaced here by eight bytes less than the whole.
    if (std::string(c.what) == "cut in the flares") size = s.bytes.size() - 8;
    // With 0xFFFFFFFF, count times record size no longer fits 32 bits, so a bounds test done in
    // that width could wrap to a small number and pass. The count of 1000 is the plain case
    // without such a wrap.
    if (c.flareCount) std::memcpy(s.bytes.data() + countAt_, &c.flareCount, sizeof c.flareCount);
    if (c.zeroed) std::memset(s.bytes.data(), 0, s.bytes.size());
    testing_output::LogCapture log;
    EXPECT_FALSE(import(s, SunSystem::kVersion, size)) << c.what;
    EXPECT_NE(log.text().find("refused"), std::string::npos) << c.what << ": " << log.text();
  }
  // Checked after all the cases: a refused section must not leave an entry behind in the list.
  EXPECT_EQ(SunSystem::get()->count, 0u);
}

// The texture slot of a flare the sun does not count is reached by no pass:
// it keeps no file bytes that its release would take for a handle.
TEST_F(SunSystemTest, AFlareTheSunDoesNotCountHoldsNoTextureFromTheFile) {
  sections_.reserve(1);
  Section& s = write();
  const std::uint32_t one = 1;
  std::memcpy(s.bytes.data() + countAt_, &one, sizeof one);
  // Fills the second flare's texture slot with nonzero bytes, which would look like a handle if
  // the import left them alone.
  std::memset(s.bytes.data() + lastFlareTextureAt_, 0x41, sizeof(datamng::ExtPointerData));
  ASSERT_TRUE(import(s));
  const Sun& loaded = *SunSystem::get()->suns[0];
  ASSERT_EQ(loaded.lensFlareCount, 1u);
  // Index 1 is past the count but still inside the image, which was written with two flare
  // records.
  EXPECT_TRUE(loaded.lensFlares[1].texture.isEmpty());
  release(s);
  EXPECT_EQ(SunSystem::get()->count, 0u);
}

// A full list is no import error: the eleventh call returns true as well while count stops at
// kMaxSuns. TearDown releases all eleven after OnUnloadMap has emptied the list, so OnRelease also
// runs for suns that are not listed.
TEST_F(SunSystemTest, AnEleventhSunLoadsButIsNotKept) {
  sections_.reserve(11);
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(import(write())) << i;
  EXPECT_EQ(SunSystem::get()->count, SunSystem::kMaxSuns);
  SunSystem::get()->OnUnloadMap();
  EXPECT_EQ(SunSystem::get()->count, 0u);
}

}  // namespace
}  // namespace sfx
