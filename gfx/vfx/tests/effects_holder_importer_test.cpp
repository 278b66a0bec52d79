/*
 * Exercises the importer of effect records from an in-memory section image through to the
 * manager's lists. Each test builds an image with write(), feeds it to the importer with import(),
 * and looks at the records and holders that result. Release goes back through the same reader and
 * bytes, so a section keeps both until then. The cases cover the 32-bit record sizes, refused
 * input, and what happens to live holders when a section or the whole map goes.
 */
#include "gfx/vfx/effects_holder_importer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "datacompile/type/layout.h"
#include "fs/streams/file_bin_reader.h"
#include "gfx/effects/node_name_index.h"
#include "gfx/scene/scene_node.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "gfx/vfx/tests/holder_fixture.h"
#include "tools/image_writer/image_writer.h"

namespace vfx {
namespace {

// Added to the writer's offsets to index into a section's bytes, as the record image begins this
// far into the buffer.
constexpr std::size_t kImageStart = 16;

struct Section {
  datacompile::ImageBuffer bytes;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
  bool imported = false;
};

class EffectsHolderImporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(EffectsHolderManager::create(vfxtest::quietParticles()));
    ASSERT_TRUE(EffectsHolderImporter::create());
    // write() hands out references into this vector and import() derives a section number from the
    // element's address, so it must not reallocate during a test. The longest test writes six
    // sections.
    sections_.reserve(16);
    values_[0] = &roof_;
    index_ = {1, values_, 1, entries_};
  }
  void TearDown() override {
    // Sections still imported are released while the importer and the manager exist, since both
    // take part in the release.
    for (Section& s : sections_) release(s);
    EffectsHolderImporter::destroy();
    EffectsHolderManager::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }

  // A record named "Car_Nitro" on "Roof" with `items` particle items.
  Section& write(std::uint32_t items = 1, const char* attachment = "Roof") {
    Section& s = sections_.emplace_back();
    char name[] = "Car_Nitro";
    EffectsHolderAttachment at{};
    // Copies the terminator too when it fits: "Roof" takes 5 bytes, and the rest stays zero from
    // the initialiser.
    std::memcpy(at.name, attachment, std::min<std::size_t>(std::strlen(attachment) + 1, sizeof at.name));
    std::vector<AnimDirectionalParamsHandler> handlers(items, AnimDirectionalParamsHandler{nullptr});
    EffectsHolderData record{};
    record.name = name;
    record.attachmentCount = 1;
    record.attachments = &at;
    // A record without items stores a null pointer, and its empty array is not added to the image
    // either.
    record.particles = handlers.empty() ? nullptr : handlers.data();
    record.particleCount = items;
    datacompile::ImageWriter writer;
    writer.add(&record);
    writer.add(&at);
    if (!handlers.empty()) writer.add(handlers.data(), handlers.size());
    EXPECT_TRUE(writer.writeStream(s.bytes, 0, &record));
    // Remembers where the attachment's name lies in the finished bytes, so a test can damage it
    // after writing. It describes the most recently written section only.
    nameAt_ = kImageStart + static_cast<std::size_t>(writer.offsetOf(&at));
    return s;
  }
  bool import(Section& s, std::uint32_t version = EffectsHolderImporter::kVersion, std::size_t size = 0) {
    // A size of 0 stands for the whole buffer; a smaller one makes the reader end early while the
    // bytes themselves stay complete.
    s.reader.reset(fs::FILE_BIN_READER::createOnMemory(s.bytes.data(), size ? size : s.bytes.size(), false));
    // The section's index in the vector serves as its reference, and release() computes the same
    // number again.
    s.imported = EffectsHolderImporter::get()->OnDataImport(nullptr, version, s.bytes.data(), s.reader.get(),
                                                            static_cast<std::uint32_t>(&s - sections_.data()), nullptr);
    return s.imported;
  }
  void release(Section& s) {
    if (!s.imported) return;
    // Importing has moved the reader, so it is rewound to the section's start before the release
    // reads from it.
    s.reader->Seek(0, fs::FS_SEEK_SET);
    EffectsHolderImporter::get()->OnRelease(nullptr, EffectsHolderImporter::kVersion, s.bytes.data(), s.reader.get(),
                                            static_cast<std::uint32_t>(&s - sections_.data()));
    s.imported = false;
  }
  EffectsHolderManager& manager() { return *EffectsHolderManager::get(); }

  std::vector<Section> sections_;
  std::size_t nameAt_ = 0;
  gfx::SceneNode roof_;
  gfx::SceneNode* values_[1];
  gfx::NodeNameEntry entries_[1] = {{"Roof", 0, 1}};
  gfx::NodeNameIndex index_;
};

// Checks the 32-bit layout rather than this build's own, so the numbers hold on a 64-bit host too,
// where pointers take 8 bytes.
TEST(EffectsHolderRecords, KeepTheirSizesInTheFourByteLayout) {
  EXPECT_EQ(datacompile::layoutOf<EffectsHolderData>(datacompile::layout32()).size, 36u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&EffectsHolderData::particles, datacompile::layout32()), 24);
  EXPECT_EQ(datacompile::layoutOffsetOf(&EffectsHolderData::animationData, datacompile::layout32()), 32);
  EXPECT_EQ(datacompile::layoutOf<EffectsHolderAnimationData>(datacompile::layout32()).size, 20u);
  EXPECT_EQ(datacompile::layoutOf<AnimDirectionalParamsHandler>(datacompile::layout32()).size, 4u);
  EXPECT_EQ(datacompile::layoutOf<EffectsHolderAttachment>(datacompile::layout32()).size, 32u);
}

TEST_F(EffectsHolderImporterTest, ARecordLoadsIntoTheManagerAndLeavesWithItsSection) {
  ASSERT_TRUE(import(write()));
  const EffectsHolderData* record = manager().findData("car_nitro");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->particles[0].get(), nullptr);  // no loader to resolve it
  release(sections_[0]);
  EXPECT_EQ(manager().findData("car_nitro"), nullptr);
  EXPECT_TRUE(EffectsHolderImporter::get()->loaded.empty());
}

TEST_F(EffectsHolderImporterTest, WrongVersionsAndMalformedRecordsAreRefused) {
  const struct {
    const char* what;
    std::uint32_t version, items;
    bool unterminated;
    std::size_t size;
    const char* message;
  } cases[] = {{"version 1", 1, 1, false, 0, "version"},
               {"version 3", 3, 1, false, 0, "version"},
               {"nine particle items", 2, 9, false, 0, "refused"},
               {"an unterminated attachment name", 2, 1, true, 0, "not terminated"},
               {"truncated", 2, 1, false, 40, "refused"}};
  for (const auto& c : cases) {
    Section& s = write(c.items);
    // Fills the whole name field of the finished image, leaving no zero byte inside it.
    if (c.unterminated) std::memset(s.bytes.data() + nameAt_, 'x', EffectsHolderAttachment::kNameBytes);
    testing_output::LogCapture log;
    EXPECT_FALSE(import(s, c.version, c.size)) << c.what;
    EXPECT_NE(log.text().find(c.message), std::string::npos) << c.what << ": " << log.text();
  }
  EXPECT_TRUE(manager().records.empty());
  // Eight items still load, which together with the refused nine pins the limit, and shows that
  // the refusals left the importer usable.
  EXPECT_TRUE(import(write(8)));
}

TEST_F(EffectsHolderImporterTest, ReleasingASectionDestroysTheHoldersOfItsRecordFirst) {
  ASSERT_TRUE(import(write(0)));  // a sound effect
  ASSERT_TRUE(import(write(0)));
  EffectsHolderResults made;
  manager().createAllEffects(&index_, &made);
  ASSERT_EQ(made.size(), 2u);
  // Puts the two holders in different states before the first release. The counts below add both
  // lists, so they hold whichever list the remaining holder is in.
  manager().deactivate(made[1]);
  manager().update(0.1f);
  release(sections_[0]);
  EXPECT_EQ(manager().activeHolders.count() + manager().idleHolders.count(), 1u);
  release(sections_[1]);
  EXPECT_EQ(manager().activeHolders.count() + manager().idleHolders.count(), 0u);
  EXPECT_TRUE(manager().records.empty());
}

TEST_F(EffectsHolderImporterTest, AnUnloadedMapForgetsEveryRecordAndHolder) {
  ASSERT_TRUE(import(write(0)));
  manager().createAllEffects(&index_, nullptr);
  // The section still counts as imported here, so TearDown releases it after its record has
  // already been forgotten.
  EffectsHolderImporter::get()->OnUnloadMap();
  EXPECT_TRUE(manager().records.empty());
  EXPECT_EQ(manager().activeHolders.count(), 0u);
}

}  // namespace
}  // namespace vfx
