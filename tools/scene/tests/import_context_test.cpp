/*
 * Checks compiled-data images kept in scene sections, and the reader of debug-info chunks. The
 * scene test writes a file set with SceneWriter, loads it through the fixture and lets two
 * handlers work on it: one turns section bytes into a Lamp and back, the other reads a section
 * reference and must reach that same Lamp. The handlers have to exist before the load and outlive
 * the handle. The debug-info tests need no scene: they build tagged chunks in memory, or a
 * DEBUG_INFO directly.
 */
#include "scene/import_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datacompile/type/compiled_type.h"
#include "datacompile/writer/image_buffer.h"
#include "scene/debug_info.h"
#include "fs/streams/file_bin_reader.h"
#include "scene_fixture.h"
#include "tools/image_writer/image_writer.h"

namespace scenetest {

struct Lamp {
  static constexpr const char* kRttiName = "scenetest::Lamp";
  template <typename F>
  static void fields(F& f) {
    // The visitor gets member pointers, not values, so one list describes every Lamp.
    f(&Lamp::name, &Lamp::power);
  }
  const char* name = nullptr;
  std::uint32_t power = 0;
};

}  // namespace scenetest

DATACOMPILE_REGISTER(scenetest::Lamp);

namespace {

using scenetest::Lamp;
using scenetest::section;
using scenetest::SceneTest;
using tools::scene::SceneWriter;

// Keeps its section as a lamp image and turns it back at release.
class LampImporter : public sbf2::HDL_IMPORT {
 public:
  LampImporter() : HDL_IMPORT("Lamp") {}
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO*) override {
    // A null lamp makes the import fail, so a bad image already shows in the result of the load.
    lamp = sbf2::loadDatacompileData<Lamp>(loader, data, reader, reference);
    return lamp != nullptr;
  }
  void OnRelease(sbf2::SBF_LOADER_FAST*, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t) override {
    // OnRelease returns nothing, so the outcome is kept in a flag that the test reads after
    // dropping the handle.
    released = sbf2::unloadDatacompileData(data, reader);
  }
  Lamp* lamp = nullptr;
  bool released = false;
};

// Its section holds a u32 section reference to a lamp section.
class LampUser : public sbf2::HDL_IMPORT {
 public:
  LampUser() : HDL_IMPORT("LampUser") {}
  // Takes the lamp's reference from its own section's bytes and resolves it, passing its own
  // reference along. This works only once the lamp is imported, which the section's dependency on
  // it ensures.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void*, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO*) override {
    std::uint32_t lampReference = 0;
    if (reader->ReadDWord(&lampReference) != 4) return false;
    found = static_cast<Lamp*>(sbf2::resolveReference(loader, lampReference, reference));
    nothing = sbf2::ImportContext{loader, reference}.resolveReference(0);
    return true;
  }
  Lamp* found = nullptr;
  // Starts non-null, so the null the test expects can only come from resolving reference 0 during
  // the import.
  void* nothing = reinterpret_cast<void*>(1);
};

// The image is written while the local lamp still lives, and imageSection copies the bytes out, so
// the result doesn't depend on either the lamp or the writer.
std::vector<std::uint8_t> lampSection(const char* name, std::uint32_t power) {
  Lamp lamp;
  lamp.name = name;
  lamp.power = power;
  datacompile::ImageWriter writer;
  writer.add(&lamp);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(tools::scene::imageSection(writer, &lamp, &out));
  return out;
}

// The user's section must hold an offset that is known only after the tables are laid out. A first
// scene is therefore written just to learn it, and a second one with the same file and the same
// sections in the same order carries the real value.
TEST_F(SceneTest, ImagesInSectionsLoadAndReferencesResolveToTheirRoots) {
  LampImporter importer;
  LampUser user;
  SceneWriter w;
  std::uint8_t f1 = w.addFile("lamps.dat");
  // The lamp goes to file 1 and its user to the primary file, so the reference has to work across
  // files.
  tools::scene::SceneSection lampS{"Lamp", 1, f1, 0, {}, lampSection("porch", 60)};
  std::uint16_t lamp = w.addSection(lampS);
  tools::scene::SceneLayout layout;
  std::vector<std::vector<std::uint8_t>> probe;
  // The reference is the lamp's section-table entry; write once to learn where it lies.
  w.addSection(tools::scene::SceneSection{"LampUser", 1, 0, 0, {lamp}, std::vector<std::uint8_t>(4, 0)});
  ASSERT_TRUE(w.write(&probe, &layout));
  // Section entries are 16 bytes long and the root takes entry 0, so the lamp, section 1, lies at
  // sectionTable + 16.
  std::uint32_t ref = layout.sectionTable + 16 * lamp;
  SceneWriter w2;
  w2.addFile("lamps.dat");
  w2.addSection(lampS);
  // The reference is stored low byte first. Its top byte is fixed at 0, so the offset has to stay
  // below 0x1000000.
  std::uint16_t u = w2.addSection(tools::scene::SceneSection{
      "LampUser", 1, 0, 0, {lamp},
      {static_cast<std::uint8_t>(ref), static_cast<std::uint8_t>(ref >> 8), static_cast<std::uint8_t>(ref >> 16), 0}});
  // The root names just the user; the lamp comes in through the user's own dependency.
  w2.setRootDependencies({u});
  write(w2, "lamps/lamps.sbf");
  ASSERT_EQ(load("lamps/lamps.sbf"), 0) << reports.text();
  ASSERT_NE(importer.lamp, nullptr);
  EXPECT_STREQ(importer.lamp->name, "porch");
  EXPECT_EQ(importer.lamp->power, 60u);
  EXPECT_EQ(user.found, importer.lamp);
  EXPECT_EQ(user.nothing, nullptr);
  // The current context is set only while an import runs, so after the load it has no loader.
  EXPECT_EQ(sbf2::currentImportContext().loader, nullptr);
  // Dropping the handle releases the scene and so calls OnRelease; the importer must still be
  // alive here.
  handle.reset();
  EXPECT_TRUE(importer.released);
}

// Appends the tag and the payload size as 32-bit words, low byte first, then the payload. The size
// leaves out the 8 header bytes: a 6-byte payload adds 14 bytes and states 6.
void chunk(std::vector<std::uint8_t>& b, std::uint32_t tag, const std::string& payload) {
  for (std::uint32_t v : {tag, static_cast<std::uint32_t>(payload.size())})
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  b.insert(b.end(), payload.begin(), payload.end());
}

// Returns a string so that chunks can be joined with + and become the payload of an outer chunk.
std::string chunkBytes(std::uint32_t tag, const std::string& payload) {
  std::vector<std::uint8_t> b;
  chunk(b, tag, payload);
  return std::string(b.begin(), b.end());
}

TEST(DebugInfoTest, AChunkWithTwoStringsAndAName) {
  // The explicit lengths keep the closing zero of each text, which a plain literal would lose. The
  // chunk with the unknown tag lies between the known ones, so the reader has to step over it by
  // its size.
  std::string inner = chunkBytes(sbf2::kDebugStringTag, std::string("first\0", 6)) +
                      chunkBytes(0x12345678, "skipped") + chunkBytes(sbf2::kDebugNameTag, std::string("lamp\0", 5)) +
                      chunkBytes(sbf2::kDebugStringTag, std::string("second\0", 7));
  // Four bytes ahead of the chunk make its offset 4, not 0, so the offset argument matters.
  std::vector<std::uint8_t> bytes(4, 0);
  chunk(bytes, sbf2::kDebugInfoTag, inner);
  fs::FILE_BIN_READER* reader = fs::FILE_BIN_READER::createOnMemory(bytes.data(), bytes.size(), false);
  const char* base = reinterpret_cast<const char*>(bytes.data());
  sbf2::DEBUG_INFO* info = sbf2::readDebugInfo(7, reader, 4, base);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->count(), 2);
  EXPECT_STREQ(info->getString(0), "first");
  EXPECT_STREQ(info->getString(1), "second");
  EXPECT_EQ(info->getString(2), nullptr);
  EXPECT_STREQ(info->name(), "lamp");
  // The caller owns the returned object and the reader, and deletes both.
  delete info;
  // Position 2 differs from the offset asked for, 0, so the check below shows that a refused read
  // puts the reader back where it was.
  reader->Seek(2, fs::FS_SEEK_SET);
  EXPECT_EQ(sbf2::readDebugInfo(7, reader, 0, base), nullptr);  // another tag
  EXPECT_EQ(reader->Tell(), 2u);
  delete reader;
}

TEST(DebugInfoTest, BrokenChunksGiveNothing) {
  struct Case {
    const char* name;
    std::string inner;
    std::uint32_t outerSize;  // 0: the real size
  };
  // The cut sub-chunk is 11 bytes whole, 8 of header and 3 of text; 9 remain, so its header
  // promises 3 bytes where 1 is left.
  const Case cases[] = {
      {"no strings and no name", chunkBytes(0x1, "x"), 0},
      {"sub-chunk past the chunk", chunkBytes(sbf2::kDebugStringTag, std::string("ab\0", 3)).substr(0, 9), 0},
      {"text without end", chunkBytes(sbf2::kDebugStringTag, "abc"), 0},
      {"chunk past the bytes", chunkBytes(sbf2::kDebugStringTag, std::string("a\0", 2)), 1000},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    chunk(bytes, sbf2::kDebugInfoTag, c.inner);
    // Overwrites the low half of the size word, which follows the 4-byte tag. 1000 is stored as E8
    // 03, while the buffer holds 18 bytes in all.
    if (c.outerSize) bytes[4] = static_cast<std::uint8_t>(c.outerSize), bytes[5] = static_cast<std::uint8_t>(c.outerSize >> 8);
    fs::FILE_BIN_READER* reader = fs::FILE_BIN_READER::createOnMemory(bytes.data(), bytes.size(), false);
    EXPECT_EQ(sbf2::readDebugInfo(0, reader, 0, reinterpret_cast<const char*>(bytes.data())), nullptr) << c.name;
    EXPECT_EQ(reader->Tell(), 0u) << c.name;
    delete reader;
  }
}

// Two texts are joined with a colon into one string. Without texts there is no string, and the
// name is empty, not null.
TEST(DebugInfoTest, TheJoinedString) {
  sbf2::DEBUG_INFO info(0, "mesh", "wheel");
  EXPECT_EQ(info.count(), 1);
  EXPECT_STREQ(info.getString(0), "mesh:wheel");
  sbf2::DEBUG_INFO empty(0);
  EXPECT_EQ(empty.getString(0), nullptr);
  EXPECT_STREQ(empty.name(), "");
}

}  // namespace

namespace {

// The 3 prefix bytes are padded with zeros to 16 and the 2 record bytes follow, which makes 18.
TEST(SceneWriterTest, ADescribedRecordStartsAtTheNext16) {
  std::vector<std::uint8_t> s = tools::scene::describedRecordSection({1, 2, 3}, {9, 8});
  ASSERT_EQ(s.size(), 18u);
  EXPECT_EQ(s[2], 3);
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(s[16], 9);
}

}  // namespace
