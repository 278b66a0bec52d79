/*
 * Checks how SceneTables reads the tables of a primary file from memory: what it reads back from a
 * scene that SceneWriter wrote, how it converts between section indices and references, and which
 * damaged bytes it refuses. No handler runs and nothing is read from disk. The usual path is to
 * build a scene with smallScene, turn it into bytes with primaryOf, change bytes at offsets taken
 * from the SceneLayout, and call read. The layout describes one writing, so it has to come from
 * the same call as the bytes.
 */
#include "scene/scene_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "tools/scene/scene_writer.h"

namespace {

using sbf2::SceneTables;
using tools::scene::SceneLayout;
using tools::scene::SceneSection;
using tools::scene::SceneWriter;
using Bytes = std::vector<std::uint8_t>;

// Stores v with its low byte first; at + 3 must lie inside b, as nothing is checked here.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int s = 0; s < 4; ++s) b[at + s] = static_cast<std::uint8_t>(v >> (8 * s));
}

// A primary file with a second file and two sections.
SceneWriter smallScene() {
  // With the root as section 0 this gives three sections: 1 in the primary file and 2 in file 1.
  // Their versions, files, sizes and flags differ so that a mixed-up field shows when read back.
  SceneWriter w;
  w.addFile("level.dat");
  std::uint16_t a = w.addSection(SceneSection{"Mesh", 7, 0, 0, {}, {1, 2, 3}});
  std::uint16_t b = w.addSection(SceneSection{"Texture", 9, 1, 3, {a, 0x7FFF}, {4, 5}});
  w.setRootDependencies({b});
  return w;
}

Bytes primaryOf(SceneWriter& w, SceneLayout* layout = nullptr) {
  std::vector<Bytes> files;
  // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value; if
  // the writer gave no files, at(0) throws.
  EXPECT_TRUE(w.write(&files, layout)) << w.error();
  return files.at(0);
}

TEST(SceneTablesTest, TheWrittenTablesReadBack) {
  SceneWriter w = smallScene();
  // The two texts are header texts 0 and 2; text 1 between them reads back empty.
  w.setHeaderTexts("first", "second");
  w.setInlineText("kept in place");
  SceneLayout layout;
  Bytes p = primaryOf(w, &layout);
  SceneTables t;
  ASSERT_TRUE(t.read(p.data(), static_cast<std::uint32_t>(p.size()), "a.sbf"));
  EXPECT_EQ(t.formatWord(), sbf2::kFormatWord);
  EXPECT_STREQ(t.headerText(0), "first");
  EXPECT_STREQ(t.headerText(1), "");
  EXPECT_STREQ(t.headerText(2), "second");
  EXPECT_TRUE(t.extraText());
  EXPECT_STREQ(t.inlineText(), "kept in place");
  ASSERT_EQ(t.fileCount(), 2u);
  EXPECT_STREQ(t.fileName(0), "");
  EXPECT_STREQ(t.fileName(1), "level.dat");
  ASSERT_EQ(t.sectionCount(), 3u);
  EXPECT_EQ(t.root(), 0);
  EXPECT_EQ(t.sectionTableOffset(), layout.sectionTable);
  EXPECT_STREQ(t.typeName(2), "Texture");
  EXPECT_EQ(t.version(2), 9u);
  EXPECT_EQ(t.fileOf(2), 1u);
  EXPECT_EQ(t.byteSize(2), 2u);
  EXPECT_EQ(t.loadFlags(2), 3u);
  ASSERT_EQ(t.dependencyCount(2), 2u);
  EXPECT_EQ(t.dependency(2, 1), 0x7FFF);
  EXPECT_EQ(t.fileSectionCount(1), 1u);
  EXPECT_EQ(t.fileSection(1, 0), 2u);
  EXPECT_EQ(t.dataOffset(1) % sbf2::kSectionAlignment, 0u);
}

TEST(SceneTablesTest, ReferencesAndIndicesConvert) {
  SceneWriter w = smallScene();
  Bytes p = primaryOf(w);
  SceneTables t;
  ASSERT_TRUE(t.read(p.data(), static_cast<std::uint32_t>(p.size()), "a.sbf"));
  std::uint32_t base = t.sectionTableOffset();
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.referenceOf(i), base + 16 * i);
    EXPECT_EQ(t.sectionOfReference(base + 16 * i), static_cast<std::int32_t>(i));
  }
  // Table entries are 16 bytes and there are three, so base + 48 is the first offset past the
  // table, base - 16 lies one entry before it, and base + 8 is in the middle of the first entry.
  for (std::uint32_t bad : {0u, base - 16, base + 8, base + 48, 0xFFFFFFF0u})
    EXPECT_EQ(t.sectionOfReference(bad), -1) << bad;
}

// write changes the writer before the bytes exist, damage the finished bytes. reason is a piece of
// the expected report and is checked only for refused files.
struct HeaderCase {
  const char* name;
  std::function<void(SceneWriter&)> write;
  std::function<void(Bytes&, const SceneLayout&)> damage;
  bool accepted;
  const char* reason;
};

TEST(SceneTablesTest, HeaderCases) {
  auto none = [](SceneWriter&) {};
  auto untouched = [](Bytes&, const SceneLayout&) {};
  const std::vector<HeaderCase> cases = {
      {"platform pc", [](SceneWriter& w) { w.setPlatform("pc"); }, untouched, true, ""},
      {"platform PS3", [](SceneWriter& w) { w.setPlatform("PS3"); }, untouched, false, "platform \"PS3\""},
      {"no platform", [](SceneWriter& w) { w.omitPlatform(); }, untouched, true, ""},
      {"no file id", [](SceneWriter& w) { w.omitFileId(); }, untouched, true, ""},
      {"file id 1", [](SceneWriter& w) { w.setFileId(1); }, untouched, false, "file id 1"},
      {"bad header tag", none, [](Bytes& b, const SceneLayout&) { put32(b, 0, 0x30050011); }, false, "header tag"},
      {"bad format word", none, [](Bytes& b, const SceneLayout&) { put32(b, 8, 0x10040012); }, false, "format word"},
      {"header past the file", none, [](Bytes& b, const SceneLayout&) { put32(b, 4, 0x7FFFFFFF); }, false,
       "a header of"},
      {"truncated", none, [](Bytes& b, const SceneLayout&) { b.resize(6); }, false, "too few"},
      {"two roots", none,
       [](Bytes& b, const SceneLayout& l) {
         // Offset 12 of an entry holds the offset of the type name. Giving section 1 the root's
         // name offset makes both of them roots; the next case does the reverse and leaves none.
         // Reading two bytes is enough for offsets below 65536.
         std::uint32_t rootName = b[l.sectionTable + 12] | b[l.sectionTable + 13] << 8;
         put32(b, l.sectionTable + 16 + 12, rootName);
       },
       false, "both the root"},
      {"no root", none,
       [](Bytes& b, const SceneLayout& l) {
         std::uint32_t meshName = b[l.sectionTable + 16 + 12] | b[l.sectionTable + 16 + 13] << 8;
         put32(b, l.sectionTable + 12, meshName);
       },
       false, "no root"},
      {"file index 255", none, [](Bytes& b, const SceneLayout& l) { b[l.records[1] + 4] = 255; }, false,
       "of file 255"},
      {"file index past the table", none, [](Bytes& b, const SceneLayout& l) { b[l.records[1] + 4] = 2; }, false,
       "of file 2"},
      {"record outside", none, [](Bytes& b, const SceneLayout& l) { put32(b, l.sectionTable + 16, 0xFFFFFF00); },
       false, "record of section 1"},
      {"type name outside", none,
       [](Bytes& b, const SceneLayout& l) { put32(b, l.sectionTable + 16 + 12, 0xFFFFFF00); }, false,
       "type name of section 1"},
      {"dependency outside", none,
       [](Bytes& b, const SceneLayout& l) { put32(b, l.sectionTable + 32 + 8, 0xFFFFFF00); }, false,
       "dependency list of section 2"},
      {"dependency out of range", none,
       [](Bytes& b, const SceneLayout& l) {
         std::uint32_t list = b[l.sectionTable + 32 + 8] | b[l.sectionTable + 32 + 9] << 8;
         // Section 2's list starts with 1, stored low byte first, so this one byte turns it into
         // 3, one past the last index of 0 to 2. The second entry, 0x7FFF, is accepted in the
         // undamaged scene.
         b[list] = 3;
       },
       false, "depends on section 3"},
      {"file name outside", none, [](Bytes& b, const SceneLayout& l) { put32(b, l.fileTable + 28, 0xFFFFFF00); },
       false, "name of file 1"},
      {"section list outside", none,
       [](Bytes& b, const SceneLayout& l) { put32(b, l.fileTable + 28 + 20, 0xFFFFFFFE); }, false,
       "section list of file 1"},
      {"listed section out of range", none,
       [](Bytes& b, const SceneLayout& l) { b[l.fileTable + 28 + 16] = 200; }, false, "section list of file 1"},
      {"hold list names no file", [](SceneWriter& w) { w.setHolds(0, 0, {1}); },
       [](Bytes& b, const SceneLayout& l) {
         // File 0 was given the hold list {1}; its first byte becomes 9 in a scene of two files.
         std::uint32_t holds = b[l.fileTable + 24] | b[l.fileTable + 25] << 8;
         b[holds] = 9;
       },
       false, "holds file 9"},
      {"file count 0", none, [](Bytes& b, const SceneLayout& l) { put32(b, l.fileTable - 4, 0); }, false, "0 files"},
      {"file count past its chunk", none, [](Bytes& b, const SceneLayout& l) { put32(b, l.fileTable - 4, 200); },
       false, "run past their chunk"},
      {"section count past its chunk", none,
       [](Bytes& b, const SceneLayout& l) { put32(b, l.sectionTable - 4, 30000); }, false, "run past their chunk"},
      {"text without end", [](SceneWriter& w) { w.setHeaderTexts("abc", ""); },
       [](Bytes& b, const SceneLayout&) {
         // The text's terminator and everything after it up to the next chunk turn into letters.
         for (std::size_t i = 0; i < 70 && 32 + i < b.size(); ++i) b[32 + i] = 'x';
       },
       false, "does not end"},
  };
  for (const HeaderCase& c : cases) {
    SceneWriter w = smallScene();
    c.write(w);
    SceneLayout layout;
    Bytes p = primaryOf(w, &layout);
    c.damage(p, layout);
    // A fresh capture for each case keeps the report of an earlier case from satisfying this one.
    testing_output::LogCapture reports(sbf2::kLogChannel);
    SceneTables t;
    EXPECT_EQ(t.read(p.data(), static_cast<std::uint32_t>(p.size()), "case.sbf"), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_NE(reports.text().find(c.reason), std::string::npos) << c.name << ": " << reports.text();
    }
  }
}

TEST(SceneTablesTest, ATypeNameOfMoreThan127CharactersIsRefused) {
  SceneWriter w;
  w.addSection(SceneSection{std::string(127, 'T'), 0, 0, 0, {}, {}});
  Bytes p = primaryOf(w);
  SceneTables t;
  EXPECT_TRUE(t.read(p.data(), static_cast<std::uint32_t>(p.size()), "ok.sbf"));
  SceneLayout layout;
  // Written again from the same writer to get the layout, as the damage needs the offset of the
  // name.
  p = primaryOf(w, &layout);
  std::uint32_t name = p[layout.sectionTable + 16 + 12] | p[layout.sectionTable + 16 + 13] << 8;
  p[name + 127] = 'T';  // the terminator becomes the 128th character
  testing_output::LogCapture reports(sbf2::kLogChannel);
  EXPECT_FALSE(t.read(p.data(), static_cast<std::uint32_t>(p.size()), "long.sbf"));
}

TEST(SceneTablesTest, EveryCutInsideTheHeaderIsRefused) {
  SceneWriter w = smallScene();
  w.setHeaderTexts("first", "second");
  Bytes p = primaryOf(w);
  testing_output::LogCapture reports(sbf2::kLogChannel);
  // The three low bytes of the size word at offset 4, which counts from offset 8, give the end of
  // the header.
  std::size_t headerEnd = 8 + (p[4] | p[5] << 8 | p[6] << 16);
  ASSERT_LT(headerEnd, p.size());
  for (std::size_t n = 0; n < headerEnd; ++n) {
    // A copy of exactly n bytes, starting with none at all, so the bytes past the cut are not
    // there to be read by mistake.
    Bytes cut(p.begin(), p.begin() + n);
    SceneTables t;
    EXPECT_FALSE(t.read(cut.data(), static_cast<std::uint32_t>(n), "cut.sbf")) << n;
  }
}

}  // namespace
