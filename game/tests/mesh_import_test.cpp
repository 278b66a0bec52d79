/*
 * Feeds mesh sections straight to MeshImport and checks what it finds, relocates, refuses and
 * forgets. A CraneMesh is written into an image, import() hands that image and a memory reader to
 * the importer, and the mesh is then looked up by name or by slot. Meshes point into the image's
 * own bytes, so a section has to stay in place until release() has taken it back. The importer is
 * a single shared instance, made and destroyed around each test.
 */
#include "game/level/mesh_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

#include "core/tests/log_capture.h"
#include "datacompile/writer/image_buffer.h"
#include "fs/streams/file_bin_reader.h"
#include "game/tests/mesh_fixture.h"

namespace game {
namespace {

// The reader is kept beside the bytes because a release reads through it again. The flag records
// whether the importer took the section, so a refused or already released one is not released.
struct Section {
  datacompile::ImageBuffer bytes;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
  bool imported = false;
};

// Sections fed to the importer straight, without a scene loader.
class MeshImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(MeshImport::create());
  }
  // Sections go first, while the importer that has to release them still exists; the two instances
  // are then destroyed in the reverse of their creation order.
  void TearDown() override {
    for (Section& s : sections_) release(s);
    MeshImport::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }

  Section& write(const std::string& name = "crane") {
    gametest::CraneMesh crane(name);
    Section& s = sections_.emplace_back();
    EXPECT_TRUE(crane.builder->write(s.bytes));
    return s;
  }
  // The source must not have been imported yet: an import relocates the image in place, and a
  // plain byte copy would carry pointers into the other section.
  Section& copy(const Section& from) {
    Section& s = sections_.emplace_back();
    EXPECT_TRUE(s.bytes.allocate(from.bytes.size(), 16));
    std::memcpy(s.bytes.data(), from.bytes.data(), from.bytes.size());
    return s;
  }
  // A size of 0 means the whole image. A smaller one shortens what the reader sees and leaves the
  // bytes as they are, which is how a truncated section is made.
  bool import(Section& s, std::uint32_t version = MeshImport::kVersion, std::size_t size = 0) {
    s.reader.reset(fs::FILE_BIN_READER::createOnMemory(s.bytes.data(), size ? size : s.bytes.size(), false));
    s.imported = MeshImport::get()->OnDataImport(nullptr, version, s.bytes.data(), s.reader.get(), 0, nullptr);
    return s.imported;
  }
  void release(Section& s) {
    if (!s.imported) return;
    // The import has moved the reader, so it is rewound to the section's start before the release.
    s.reader->Seek(0, fs::FS_SEEK_SET);
    MeshImport::get()->OnRelease(nullptr, MeshImport::kVersion, s.bytes.data(), s.reader.get(), 0);
    s.imported = false;
  }
  MeshImport& importer() { return *MeshImport::get(); }

  // A deque, because tests hold references to earlier sections while write() and copy() append
  // more; a vector would move its elements as it grows.
  std::deque<Section> sections_;
};

TEST_F(MeshImportTest, AMeshIsFoundByItsExactNameUntilItsSectionGoes) {
  ASSERT_TRUE(import(write("wheelTrace")));
  LevelMesh* mesh = importer().findMesh("wheelTrace");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(importer().findMesh("wheeltrace"), nullptr);
  EXPECT_EQ(importer().findMesh("wheelTrac"), nullptr);
  EXPECT_EQ(importer().findMesh("wheelTrace2"), nullptr);
  // The image is usable in place: the tree, the index and the lists.
  EXPECT_EQ(mesh->root->firstChild->firstChild, mesh->index->findFirst("hook"));
  EXPECT_EQ(mesh->layers[0].count, 2u);
  EXPECT_EQ(mesh->layers[0].nodes[0].item, mesh->layers[3].nodes[0].item);
  ASSERT_EQ(mesh->aimConstraints.count(), 1u);
  EXPECT_EQ(mesh->aimConstraints.head()->value.target, mesh->index->findFirst("hook"));
  EXPECT_EQ(mesh->aimConstraints.head()->value.typeId(), datacompile::rttiDefOf<AimConstraint>());
  release(sections_[0]);
  EXPECT_EQ(importer().findMesh("wheelTrace"), nullptr);
}

TEST_F(MeshImportTest, AnOwnedRenderNodeHandsItsItemTheNodeAndAnotherLeavesItAlone) {
  ASSERT_TRUE(import(write()));
  LevelMesh* mesh = importer().findMesh("crane");
  ASSERT_NE(mesh, nullptr);
  gfx::SceneNode* hook = mesh->index->findFirst("hook");
  gfx::SceneNode* root = mesh->index->findFirst("root");
  // Layer 3's entry names the hook: its item, shared with layer 0, now knows it.
  EXPECT_EQ(mesh->layers[3].nodes[0].owner, hook);
  // The builder put this item on the arm, so finding the hook here shows the effect of layer 3's
  // entry.
  EXPECT_EQ(mesh->layers[0].nodes[0].item->node, hook);
  // The root's own item has an entry without an owner: it keeps its node.
  EXPECT_EQ(mesh->layers[0].nodes[1].owner, nullptr);
  EXPECT_EQ(mesh->layers[0].nodes[1].item->node, root);
}

TEST_F(MeshImportTest, EqualNamesResolveToTheLowerSlotWhichAReleaseMayGiveToALaterImport) {
  Section& first = write("dup");
  Section& second = write("dup");
  ASSERT_TRUE(import(first));
  ASSERT_TRUE(import(second));
  EXPECT_EQ(importer().findMesh("dup"), importer().meshes[0]);
  LevelMesh* later = importer().meshes[1];
  // Slot 0 is now empty and the lookup reaches slot 1. The third import then fills slot 0 and wins
  // the name again, although it came after the mesh in slot 1.
  release(first);
  EXPECT_EQ(importer().findMesh("dup"), later);
  Section& third = write("dup");
  ASSERT_TRUE(import(third));
  EXPECT_EQ(importer().meshes[0], importer().findMesh("dup"));
  EXPECT_NE(importer().findMesh("dup"), later);
}

TEST_F(MeshImportTest, TheFiveHundredThirteenthMeshIsRefusedUntilASlotIsFreed) {
  Section& model = write();
  // Copies of the stored image, made before any of them is relocated.
  for (std::uint32_t i = 1; i <= MeshImport::kSlotCount + 1; ++i) copy(model);
  for (std::uint32_t i = 0; i < MeshImport::kSlotCount; ++i) ASSERT_TRUE(import(sections_[i])) << i;
  // There are 514 sections: 0 to 511 fill the slots, 512 is the one refused, and 513 stays
  // untouched for the retry.
  Section& extra = sections_[MeshImport::kSlotCount];
  {
    testing_output::LogCapture log;
    EXPECT_FALSE(import(extra));
    EXPECT_NE(log.text().find("slots are taken"), std::string::npos) << log.text();
  }
  // A freed slot takes the next section.
  release(sections_[5]);
  EXPECT_EQ(importer().meshes[5], nullptr);
  Section& next = sections_.back();
  ASSERT_TRUE(import(next));
  // The mesh in the slot must lie inside the new section's image. The subtraction is unsigned, so
  // an address below the image wraps to a huge value and fails as well.
  auto at = reinterpret_cast<std::uintptr_t>(importer().meshes[5]) - reinterpret_cast<std::uintptr_t>(next.bytes.data());
  EXPECT_LT(at, next.bytes.size());
}

TEST_F(MeshImportTest, MalformedSectionsAreRefused) {
  const struct {
    const char* what;
    std::uint32_t version;
    bool unterminated;
    bool longLayer;
    std::size_t size;
    const char* message;
  } cases[] = {{"version 37", 37, false, false, 0, "version"},
               {"version 39", 39, false, false, 0, "version"},
               {"a name without its end", 38, true, false, 0, "refused"},
               {"a layer running past the image", 38, false, true, 0, "refused"},
               {"truncated", 38, false, false, 64, "refused"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Section& s = write("abcdefgh");
    std::byte* image = s.bytes.data();
    std::size_t n = s.bytes.size();
    if (c.unterminated || c.longLayer) {
      // The mesh's name is the only run of these bytes in the image.
      std::size_t name = 0;
      while (name + 8 <= n && std::memcmp(image + name, "abcdefgh", 8) != 0) ++name;
      // A search without a match stops at n - 7, which makes name + 8 equal to n + 1 and fails
      // here before anything is written.
      ASSERT_LT(name + 8, n);
      if (c.unterminated) std::memset(image + name, 'x', LevelMesh::kNameBytes);
      // Layer 0's count follows the name, root and index.
      if (c.longLayer) {
        std::uint32_t huge = 100000;
        // The offset within LevelMesh can be added to the name's position because the name is the
        // struct's first member.
        std::memcpy(image + name + offsetof(LevelMesh, layers), &huge, sizeof huge);
      }
    }
    testing_output::LogCapture log;
    EXPECT_FALSE(import(s, c.version, c.size));
    EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
  }
  // The slot array may not exist when nothing was accepted, so a null pointer is read as an empty
  // list. Otherwise all 512 slots must be empty.
  for (LevelMesh* m : importer().meshes.items() ? std::vector<LevelMesh*>(importer().meshes.items(),
                                                                           importer().meshes.items() + 512)
                                                 : std::vector<LevelMesh*>())
    EXPECT_EQ(m, nullptr);
}

}  // namespace
}  // namespace game
