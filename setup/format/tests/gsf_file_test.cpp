/*
 * Tests how a GSF_FILE answers lookups from several Setup sections, keeps references to other
 * items and resolves file variables. The first fixture parses text into a GSF_DOCUMENT and hands
 * its Setup sections to one item in file order; both sides then hold the same section objects, so
 * a change made through the document shows in the item's lookups. The reference tests work on bare
 * items without a document. The path tests mount a temporary folder first, because they look for
 * real files.
 */
#include "setup/format/gsf_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fs/drives/system.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/temp_dir.h"
#include "setup/format/gsf_document.h"
#include "setup/format/setup_section.h"
#include "setup/format/tests/document_io.h"

namespace {

using namespace gsf2;

// An item over the Setup sections of one document, in file order.
class GsfFileTest : public ::testing::Test {
 protected:
  void load(const std::string& text) {
    MessageCapture out;
    ASSERT_TRUE(readDocument(&doc, text, &out)) << out.joined();
    // GetSetupSection returns null past the last Setup section, which ends the loop. Sections
    // after the first are added with true as second argument, and GetSectionAt later reports that
    // as inherited.
    for (int i = 0; SETUP_SECTION* s = doc.GetSetupSection(i, nullptr); ++i) item.AddSection(s, i > 0, false);
  }

  // Declared before item and so destroyed after it, because the item points to sections taken from
  // this document.
  GSF_DOCUMENT doc{nullptr, "items.gsf"};
  GSF_FILE item;
};

TEST_F(GsfFileTest, TheFirstSectionWithTheElementAnswers) {
  load(".Setup A\nInt speed = 1\nInt gear[2] = {1, 2}\nFloat f = 1.5\nText name = \"first\"\n.End\n"
       ".Setup B\nInt speed = 2\nInt gear[4] = {5, 6, 7, 8}\nInt only = 3\nR3DV v = {1, 2, 3}\n.End\n");
  std::int32_t v = -5;
  // Index -1 asks for a variable that is a single value. The name matches in any letter case.
  EXPECT_TRUE(item.LookupInt("SPEED", -1, &v));
  EXPECT_EQ(v, 1);
  // An index the first section's array lacks falls through to the second.
  EXPECT_TRUE(item.LookupInt("gear", 2, &v));
  // Index 2 lies past the first gear, {1, 2}, and picks 7 from {5, 6, 7, 8}.
  EXPECT_EQ(v, 7);
  EXPECT_EQ(item.FindSectionOf("gear", VAR_TYPE_INT, 2), item.GetSectionEntry(1));
  EXPECT_EQ(item.FindSectionOf("gear", VAR_TYPE_INT, 4), nullptr);
  // A single value refuses index 0 and the caller's default stays.
  v = -5;
  EXPECT_FALSE(item.LookupInt("speed", 0, &v));
  EXPECT_EQ(v, -5);
  EXPECT_TRUE(item.LookupInt("only", -1, &v) && v == 3);
  float f = 0;
  EXPECT_TRUE(item.LookupFloat("f", -1, &f) && f == 1.5f);
  // The type is part of the match: speed exists as an Int only and is not converted to a float.
  EXPECT_FALSE(item.LookupFloat("speed", -1, &f));
  const char* text = nullptr;
  EXPECT_TRUE(item.GetText("name", -1, &text, 99));
  EXPECT_STREQ(text, "first");
  R3DV r3{};
  EXPECT_TRUE(item.LookupR3DV("v", -1, &r3) && r3 == (R3DV{1, 2, 3}));

  // Once the first section's variable is gone the second answers.
  ASSERT_TRUE(doc.GetSetupSection(0, nullptr)->RemoveVariable(VAR_TYPE_INT, "speed", -1));
  EXPECT_TRUE(item.LookupInt("speed", -1, &v) && v == 2);
}

TEST_F(GsfFileTest, ByteOrderOneReversesEveryPartFoundOrNot) {
  load(".Setup\nInt i = 0x04030201\nARGB c = {1, 2, 3, 4}\nRect r = {1, 2, 3, 4}\nR2DV p = {1, 2}\n.End\n");
  std::int32_t i = 0;
  EXPECT_TRUE(item.GetInt("i", -1, &i, 1));
  EXPECT_EQ(i, 0x01020304);
  std::uint32_t c = 0;
  EXPECT_TRUE(item.GetARGB("c", -1, &c, 1));
  // The parts {1, 2, 3, 4} pack to 0x01020304 with the first in the top byte; the reversal then
  // gives 0x04030201.
  EXPECT_EQ(c, 0x04030201u);
  std::int32_t fallback = 0x11223344;
  EXPECT_FALSE(item.GetInt("missing", -1, &fallback, 1));
  // The lookup fails, yet the caller's default is reversed too, from 0x11223344 to 0x44332211.
  EXPECT_EQ(fallback, 0x44332211);
  EXPECT_TRUE(item.GetInt("i", -1, &i, 2));
  EXPECT_EQ(i, 0x04030201);
  RECT r{};
  ASSERT_TRUE(item.GetRect("r", -1, &r, 1));
  // Each float was reversed on its own, so swapping the bytes of each part once more must restore
  // 1, 2, 3, 4. The copies through memcpy reach the bits without breaking the aliasing rules.
  for (float& part : r) {
    std::uint32_t bits;
    std::memcpy(&bits, &part, 4);
    bits = __builtin_bswap32(bits);
    std::memcpy(&part, &bits, 4);
  }
  EXPECT_EQ(r, (RECT{1, 2, 3, 4}));
  float f = 1.0f, once = 1.0f;
  EXPECT_FALSE(item.GetFloat("nothing", -1, &f, 1));
  // 1.0f has the bits 0x3F800000, which reversed are 0x0000803F, a different number.
  EXPECT_NE(f, once);
  R2DV p{};
  R3DV q{};
  EXPECT_TRUE(item.GetR2DV("p", -1, &p, 0) && p == (R2DV{1, 2}));
  EXPECT_FALSE(item.GetR3DV("p", -1, &q, 0));
}

TEST_F(GsfFileTest, VariablesAreCountedAcrossSections) {
  load(".Setup\nInt a = 1\nFloat b[3]\n.End\n.Setup\nText c = \"x\"\n.End\n");
  GSF_VARIABLE_INFO info{};
  // Numbering runs on across sections: a is 0 and b is 1 in the first, c is 2 in the second.
  ASSERT_TRUE(item.GetVariableInfo(1, &info));
  EXPECT_EQ(info.type, VAR_TYPE_FLOAT);
  EXPECT_EQ(info.count, 3);
  EXPECT_STREQ(info.name, "b");
  // An array declared without values keeps its count of 3 and is marked by noValue.
  EXPECT_EQ(info.noValue, 1);
  ASSERT_TRUE(item.GetVariableInfo(2, &info));
  EXPECT_STREQ(info.name, "c");
  EXPECT_FALSE(item.GetVariableInfo(3, &info));
  std::uint8_t inherited = 0;
  EXPECT_EQ(item.GetSectionAt(1, &inherited), doc.GetSetupSection(1, nullptr));
  EXPECT_EQ(inherited, 1);
  EXPECT_EQ(item.GetSectionAt(2, &inherited), nullptr);
}

TEST(GsfFileReferences, ReferencesAreFoundByItemAndName) {
  GSF_FILE item, wheel, body;
  wheel.SetName("Wheel");
  body.SetName("Body");
  // An item cannot refer to itself or to null. Neither attempt takes up a slot, so the count below
  // is 3.
  EXPECT_FALSE(item.AddReference(&item, 0, 0, "self"));
  EXPECT_FALSE(item.AddReference(nullptr, 0, 0, "none"));
  ASSERT_TRUE(item.AddReference(&wheel, 0, 0, "front"));
  ASSERT_TRUE(item.AddReference(&body, 1, 2, ""));
  ASSERT_TRUE(item.AddReference(&wheel, 0, 0, "rear"));
  EXPECT_EQ(item.CountReferences(nullptr), 3);
  EXPECT_EQ(item.CountReferences("wheel"), 2);
  EXPECT_EQ(item.FindReference("WHEEL", "rear"), item.GetReference(2));
  EXPECT_EQ(item.FindReference(nullptr, nullptr), nullptr);
  // The position goes in and out: the search starts behind it, so -1 begins at slot 0, and each
  // hit stores its slot, first 0 and then 2.
  int position = -1;
  EXPECT_EQ(item.FindNextReference("wheel", &position, nullptr), item.GetReference(0));
  EXPECT_EQ(item.FindNextReference("wheel", &position, nullptr), item.GetReference(2));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(item.FindNextReference("wheel", &position, nullptr), nullptr);
  EXPECT_TRUE(item.References(&body));
  EXPECT_FALSE(body.References(&item));
  EXPECT_EQ(item.GetReference(3), nullptr);
  ASSERT_TRUE(item.AddChild(&body));
  EXPECT_EQ(item.GetChild(0), &body);
  EXPECT_EQ(item.GetChild(1), nullptr);
}

class GsfFilePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
    // The same file name in two folders shows which folder a lookup used.
    root.write("cars/model.mdl", "m");
    root.write("base/model.mdl", "m");
  }
  void TearDown() override { fs::System::Destroy(); }

  TempDir root;
};

TEST_F(GsfFilePaths, AFileVariableResolvesBesideTheItemOrTheBase) {
  std::string absolute = root / "base/model.mdl";
  std::string text = ".Setup\nText rel = \"model.mdl\"\nText abs = \"" + absolute + "\"\nText gone = \"x.mdl\"\n.End\n";
  MessageCapture out;
  GSF_DOCUMENT doc(nullptr, "d.gsf");
  ASSERT_TRUE(readDocument(&doc, text, &out)) << out.joined();
  GSF_FILE item;
  // No car.gsf is written; only the folder part of the item's path matters when the base is empty.
  item.SetPath((root / "cars/car.gsf").c_str());
  ASSERT_TRUE(item.AddSection(doc.GetSetupSection(0, nullptr), false, false));
  char path[kPathCapacity];
  ASSERT_TRUE(item.FindFile("", path, "rel"));
  EXPECT_EQ(std::string(path), root / "cars/model.mdl");
  ASSERT_TRUE(item.FindFile((root / "base").c_str(), path, "rel"));
  EXPECT_EQ(std::string(path), root / "base/model.mdl");
  // An absolute path ignores the base.
  ASSERT_TRUE(item.FindFile((root / "cars").c_str(), path, "abs"));
  EXPECT_EQ(std::string(path), absolute);
  // One variable names a file that does not exist, the other variable does not exist itself; both
  // end in false.
  EXPECT_FALSE(item.FindFile("", path, "gone"));
  EXPECT_FALSE(item.FindFile("", path, "missing"));
  EXPECT_FALSE(ResolvePath(nullptr, path, &item, std::string(300, 'a').c_str()));
}

}  // namespace
