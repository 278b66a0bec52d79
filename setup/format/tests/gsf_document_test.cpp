/*
 * Checks how setup documents are parsed, searched, edited and saved. Most tests run text through
 * readDocument and writeDocument in memory and compare bytes, values or messages; the
 * GsfDocumentFile tests work on real files in a temporary folder with the file system mounted.
 * MessageCapture gathers the messages and is often shared by several reads within a test, so those
 * checks search for a text instead of comparing the whole output.
 */
#include "setup/format/gsf_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"

#include "fs/tests/message_capture.h"
#include "fs/tests/text_locale.h"
#include "setup/format/header_section.h"
#include "setup/format/plain_owner.h"
#include "setup/format/setup_section.h"
#include "setup/format/tests/document_io.h"
#include "setup/format/text_section.h"

namespace {

using namespace gsf2;

// Runs as a namespace-scope initialiser, ahead of the tests, so they all read and write numbers
// under the adopted locale. The expected texts hold a decimal point, as in 1250.500000, so a
// locale with a decimal comma must not leak into the format.
const bool kLocaleAdopted = adoptEnvironmentLocale();

// Every header directive and option, every kind of variable, arrays, a
// declaration without a value, two variables of one name, and a text.
const char kFixture[] =
    "// a car\n"
    ".header Main\n"
    "Comment  Car setup, first try\n"
    "Depend \"engine\"\n"
    "Include this:Common\n"
    "Include this\n"
    "Include \"parts/wheels.gsf:Front\"\n"
    "Include \"c:/data/all.gsf:\"\n"
    "Ref \"body\", Null\n"
    "Ref \"body:2\", This:Shell, $self noshare\n"
    "LoadRef \"wheel\", \"parts/wheels.gsf:Front\", $primary deepnoshare 5\n"
    "ExportRef \"light\", \"lights.gsf\", \"out/lights.sbf\" deepnoshare generate_unique\n"
    "DelayRef \"ghost\", this\n"
    "ForceOutput $SELF\n"
    "ForceOutput \"out/car.sbf\"\n"
    "ForceOutput $primary\n"
    "DataFolderRoot \"data\"\n"
    "DataFolder \"tex\" \"textures/cars\"\n"
    ".End\n"
    "\n"
    ".SETUP Main\n"
    "Bool On = 1\n"
    "Int Gears[3] = {1, 2, 3}\n"
    "Float Mass = 1250.5\n"
    "Text Label = \"say \\\"hi\\\" \\\\ \\t\\r\\a\"\n"
    "R2DV Pos = {1, 2}\n"
    "R3DV Dir = {0, 1, 0}\n"
    "ARGB Paint = {255, 1, 2, 3}\n"
    "RGB Tint = {1, 2, 3}\n"
    "Rect Box = {0, 0, 640, 480}\n"
    "File Model = \"cars/a.mdl\"\n"
    "File Skins[2] = {\"a.png\", \"b.png\"}\n"
    "Text Empty\n"
    "Int Count = 1\n"
    "Int Count = 2\n"
    ".end\n"
    ".Text Notes\n"
    "first line\n"
    "  second line\n"
    ".End\n";

// What the fixture writes; %ID% stands for the id "generate_unique" made.
const char kWritten[] =
    "//\r\n"
    "// Zendrik Studio Game Setup Format version 2.0\r\n"
    "//\r\n"
    "\r\n"
    "//\r\n"
    "// Header section\r\n"
    "//\r\n"
    ".Header Main\r\n"
    "\r\n"
    "Comment Car setup, first try\r\n"
    "Depend      \"engine\"\r\n"
    "Include     this:Common\r\n"
    "Include     this\r\n"
    "Include     \"parts/wheels.gsf:Front\"\r\n"
    "Include     \"c:/data/all.gsf:\"\r\n"
    "Ref         \"body\", Null\r\n"
    "Ref         \"body:2\", This:Shell, $self noshare\r\n"
    "LoadRef     \"wheel\", \"parts/wheels.gsf:Front\", $primary noshare deepnoshare 5\r\n"
    "ExportRef   \"light\", \"lights.gsf\", \"out/lights.sbf\" noshare deepnoshare %ID%\r\n"
    "DelayRef    \"ghost\", This\r\n"
    "ForceOutput $self\r\n"
    "ForceOutput \"out/car.sbf\"\r\n"
    "ForceOutput $primary\r\n"
    "DataFolderRoot \"data\"\r\n"
    "DataFolder \"tex\" \"textures/cars\"\r\n"
    ".End // Header section\r\n"
    "\r\n"
    "//\r\n"
    "// Setup section\r\n"
    "//\r\n"
    ".Setup Main\r\n"
    "Bool  On         = 1\r\n"
    "Int   Gears[3]   = {1, 2, 3}\r\n"
    "Float Mass       = 1250.500000\r\n"
    "Text  Label      = \"say \\\"hi\\\" \\\\ \\t\\r\\a\"\r\n"
    "R2DV  Pos        = {1.000000, 2.000000}\r\n"
    "R3DV  Dir        = {0.000000, 1.000000, 0.000000}\r\n"
    "ARGB  Paint      = {0xFF, 0x01, 0x02, 0x03}\r\n"
    "ARGB  Tint       = {0x00, 0x01, 0x02, 0x03}\r\n"
    "Rect  Box        = {0.000000, 0.000000, 640.000000, 480.000000}\r\n"
    "File  Model      = \"cars/a.mdl\"\r\n"
    "File  Skins[2]   = {\"a.png\", \"b.png\"}\r\n"
    "Text  Empty      = \"\"\r\n"
    "Int   Count      = 1\r\n"
    "Int   Count      = 2\r\n"
    ".End // Setup section\r\n"
    "\r\n"
    "//\r\n"
    "// Text section\r\n"
    "//\r\n"
    ".Text Notes\r\n"
    "first line\r\n"
    "  second line\r\n"
    "\r\n"
    ".End // Text section\r\n"
    "\r\n"
    "//\r\n"
    "// End of file\r\n"
    "//\r\n";

std::string expectedWrite(const GSF_DOCUMENT& doc) {
  std::string text = kWritten;
  // Directive 9 is the ExportRef line, counting from 0 with the Comment line included. A directive
  // added before it in the fixture shifts this index.
  const HEADER_DIRECTIVE* made = doc.FindHeaderSection("main")->GetDirective(9);
  text.replace(text.find("%ID%"), 4, std::to_string(made->deepNoShareId));
  return text;
}

// The output is not the fixture's own text but its normal form: keywords get one spelling, Tint
// turns from RGB into ARGB with a leading 0x00, deepnoshare brings noshare with it, and Empty
// gains an empty value.
TEST(GsfDocument, TheFixtureWritesBackByteForByte) {
  PlainOwner owner;
  MessageCapture out;
  GSF_DOCUMENT doc(&owner, "doc.gsf");
  ASSERT_TRUE(readDocument(&doc, kFixture, &out)) << out.joined();
  EXPECT_EQ(out.joined(), "");
  EXPECT_EQ(doc.GetSectionCount(), 3);
  EXPECT_FALSE(doc.UsesPreprocessor());
  std::string first = writeDocument(&doc);
  EXPECT_EQ(first, expectedWrite(doc));

  // Reading the normal form and writing it again must change nothing. The generated id is a plain
  // number by now, so the second document keeps it and does not make another.
  PlainOwner owner2;
  GSF_DOCUMENT again(&owner2, "doc.gsf");
  ASSERT_TRUE(readDocument(&again, first, &out)) << out.joined();
  EXPECT_EQ(writeDocument(&again), first);
  // Every escape the writer writes reads back as the character it stands for.
  const char* label = nullptr;
  ASSERT_TRUE(again.FindSetupSection("MAIN")->GetText("label", &label, -1));
  EXPECT_STREQ(label, "say \"hi\" \\ \t\r\a");
  // The writer adds a line break after the text, seen as the blank line before .End in kWritten.
  // Reading has to drop it, or the text would grow by a line with each save.
  EXPECT_STREQ(again.FindTextSection("notes")->GetText(), "first line\n  second line\n");
}

TEST(GsfDocument, AnEmptyOrCommentOnlyFileIsAnEmptyDocument) {
  // The second text holds only blank lines and comments. Neither is kept, so both inputs give the
  // same output: the opening lines and the end mark.
  for (const char* text : {"", "\n  \n// nothing\n\t// here\n"}) {
    MessageCapture out;
    GSF_DOCUMENT doc(nullptr, "e.gsf");
    EXPECT_TRUE(readDocument(&doc, text, &out)) << out.joined();
    EXPECT_EQ(doc.GetSectionCount(), 0);
    EXPECT_EQ(writeDocument(&doc), "//\r\n// Zendrik Studio Game Setup Format version 2.0\r\n//\r\n"
                                   "\r\n//\r\n// End of file\r\n//\r\n");
  }
}

TEST(GsfDocument, TheMaskSkipsKindsAndCountsThem) {
  const char text[] =
      ".Header\nDepend \"x\"\n.End\n"
      ".Setup A\nInt a = 1\n.End\n"
      ".Dialog D\nanything at all\n.end\n"
      ".Text T\nsome text\n.End\n";
  MessageCapture out;
  GSF_DOCUMENT doc(nullptr, "m.gsf");
  ASSERT_TRUE(readDocument(&doc, text, &out, GSF_READ_SETUP)) << out.joined();
  ASSERT_EQ(doc.GetSectionCount(), 1);
  EXPECT_NE(doc.GetSection(0)->AsSetup(), nullptr);
  // The header, dialog and text sections are the three skipped; only the setup section was asked
  // for.
  EXPECT_EQ(doc.GetSkippedCount(), 3);

  GSF_DOCUMENT all(nullptr, "m.gsf");
  ASSERT_TRUE(readDocument(&all, text, &out)) << out.joined();
  EXPECT_EQ(all.GetSectionCount(), 3);
  // The default mask takes header, setup and text, which leaves the dialog as the one skipped.
  EXPECT_EQ(all.GetSkippedCount(), 1);

  // Nothing reads a dialog yet: asking for one fails rather than drops it.
  GSF_DOCUMENT dialog(nullptr, "m.gsf");
  EXPECT_FALSE(readDocument(&dialog, text, &out, GSF_READ_DIALOG));
  EXPECT_NE(out.joined().find("doc.gsf(7): Can't read a .Dialog section here"), std::string::npos) << out.joined();
}

TEST(GsfDocument, AStopOnAFailedDirectiveIsNoEndOfFile) {
  MessageCapture out;
  GSF_DOCUMENT doc(nullptr, "p.gsf");
  EXPECT_FALSE(readDocument(&doc, ".Setup\nInt a = 1\n.End\n#include \"missing.gsf\"\n.Setup B\n.End\n", &out));
  // The section read before the failure stays in the document, so a false return does not mean an
  // empty one.
  EXPECT_EQ(doc.GetSectionCount(), 1);
  EXPECT_NE(out.joined().find("E0024: Can't find #include file"), std::string::npos) << out.joined();

  // A directive that stops the reading without a message of its own.
  GSF_DOCUMENT silent(nullptr, "p.gsf");
  EXPECT_FALSE(readDocument(&silent, ".Setup\n.End\n#Error halt\n.Setup B\n.End\n", &out));
  // The document has to report this stop itself, with the line of the directive: #Error is the
  // third line.
  EXPECT_NE(out.joined().find("doc.gsf(3): Reading stopped by a preprocessor directive"), std::string::npos)
      << out.joined();

  GSF_DOCUMENT defines(nullptr, "p.gsf");
  ASSERT_TRUE(readDocument(&defines, "#define N 4\n.Setup\nInt a = N\n.End\n", &out)) << out.joined();
  EXPECT_TRUE(defines.UsesPreprocessor());
  std::int32_t a = 0;
  // N is replaced before the value is parsed, so a reads as 4.
  EXPECT_TRUE(defines.FindSetupSection("")->GetInt("a", &a, -1) && a == 4);
}

TEST(GsfDocument, SectionsAreFoundAddedAndRemovedByKindAndName) {
  GSF_DOCUMENT doc(nullptr, "a\\b\\c.gsf");
  // Backslashes in the path become slashes when the document is made.
  EXPECT_STREQ(doc.GetPath(), "a/b/c.gsf");
  SETUP_SECTION* first = doc.AddSetupSection("Car");
  ASSERT_NE(first, nullptr);
  // Adding by a name that exists, case aside, hands back the section already there and adds
  // nothing.
  EXPECT_EQ(doc.AddSetupSection("CAR"), first);
  ASSERT_NE(doc.AddHeaderSection("Car"), nullptr);
  ASSERT_NE(doc.AddTextSection("Car"), nullptr);
  // AddSection makes no such check, so a second setup section of the same name goes in at place 3,
  // behind the setup, header and text sections.
  ASSERT_TRUE(doc.AddSection(new SETUP_SECTION(nullptr, "car", nullptr)));
  EXPECT_FALSE(doc.AddSection(nullptr));
  EXPECT_EQ(doc.GetSectionCount(), 4);
  EXPECT_EQ(doc.FindSetupSection("car"), first);
  EXPECT_EQ(doc.GetSetupSection(1, "Car"), doc.GetSection(3));
  // A null name reaches the setup sections as well: index 1 is the one at place 3 and index 2 is
  // past the end. For text sections null finds nothing, although one named Car is there.
  EXPECT_EQ(doc.GetSetupSection(1, nullptr), doc.GetSection(3));
  EXPECT_EQ(doc.GetSetupSection(2, nullptr), nullptr);
  EXPECT_EQ(doc.GetTextSection(0, nullptr), nullptr);
  EXPECT_EQ(doc.FindDialogSection("car"), nullptr);
  EXPECT_EQ(doc.GetSection(4), nullptr);
  EXPECT_EQ(doc.GetSection(0)->AsText(), nullptr);
  EXPECT_FALSE(doc.RemoveSetupSections(nullptr));
  // Removes both setup sections, at places 0 and 3, in one call. The header and the text remain,
  // and the header moves up to place 0.
  EXPECT_TRUE(doc.RemoveSetupSections("CAR"));
  EXPECT_EQ(doc.GetSectionCount(), 2);
  EXPECT_NE(doc.GetSection(0)->AsHeader(), nullptr);
  // Removing dialog sections succeeds although the document never had one, so true does not mean
  // that something was removed.
  EXPECT_TRUE(doc.RemoveTextSections("car") && doc.RemoveHeaderSections("car") && doc.RemoveDialogSections("car"));
  EXPECT_EQ(doc.GetSectionCount(), 0);
}

// A section of a kind the format does not know.
class StrangeSection : public GSF_SECTION {
 public:
  StrangeSection() : GSF_SECTION(nullptr, "odd", nullptr) {}
  int GetKind() const override { return 7; }
  // Claims success, so when a save fails the cause is the document refusing the kind and not the
  // section's own write.
  bool Write(fs::FILE_TEXT_WRITER*) override { return true; }
};

TEST(GsfDocument, AnUnknownKindFailsTheWrite) {
  GSF_DOCUMENT doc(nullptr, "w.gsf");
  ASSERT_TRUE(doc.AddSection(new StrangeSection));
  MessageCapture out;
  EXPECT_EQ(writeDocument(&doc, &out), "<failed>");
  EXPECT_NE(out.joined().find("E0402 Undefined section to save"), std::string::npos) << out.joined();
}

class GsfDocumentFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file system is set up anew for each test and destroyed in TearDown, with the temporary
    // folder as its only root.
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
  }
  void TearDown() override { fs::System::Destroy(); }
  // Counts the regular files in the folder. A partial or temporary file left beside the target
  // would make it two.
  bool onlyTheTarget() const {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) files += entry.is_regular_file();
    return files == 1;
  }

  TempDir root;
  MessageCapture out;
};

TEST_F(GsfDocumentFile, ASaveReplacesTheFileOnlyWhenEveryWriteWentThrough) {
  std::string path = root / "car.gsf";
  root.write("car.gsf", ".Setup\nInt a = 1\n.End\n");
  GSF_DOCUMENT doc(nullptr, path.c_str());
  ASSERT_TRUE(doc.ReadFile(kReadableKinds, 1, &out)) << out.joined();
  ASSERT_TRUE(doc.FindSetupSection("")->SetInt("a", 2, -1));
  ASSERT_TRUE(doc.WriteFile(&out)) << out.joined();
  // Keeps the bytes of the good save, to compare with the file after the failed one.
  std::string saved = root.read("car.gsf");
  EXPECT_NE(saved.find("Int   a      = 2"), std::string::npos) << saved;
  EXPECT_TRUE(onlyTheTarget());

  // A section that fails to write leaves the old file and no partial one.
  ASSERT_TRUE(doc.AddSection(new StrangeSection));
  // The setup section before the strange one can still be written, so the save fails partway and
  // the target must not have been touched by then.
  EXPECT_FALSE(doc.WriteTo(path.c_str(), &out));
  EXPECT_EQ(root.read("car.gsf"), saved);
  EXPECT_TRUE(onlyTheTarget());

  GSF_DOCUMENT again(nullptr, path.c_str());
  ASSERT_TRUE(again.ReadFile(kReadableKinds, 1, &out)) << out.joined();
  GSF_DOCUMENT missing(nullptr, (root / "none.gsf").c_str());
  EXPECT_FALSE(missing.ReadFile(kReadableKinds, 1, &out));
}

TEST_F(GsfDocumentFile, APathOverTheLimitFailsInsteadOfBeingCut) {
  // Slash and filler bring the path to 260 characters, one more than the limit. The folder's own
  // path must be shorter than 259 characters for this count to work.
  std::string longPath = root.path() + "/" + std::string(259 - root.path().size(), 'x');
  ASSERT_EQ(longPath.size(), 260u);
  GSF_DOCUMENT doc(nullptr, longPath.c_str());
  // A path that does not fit is dropped whole, so the document has no path and WriteFile and
  // ReadFile both fail.
  EXPECT_STREQ(doc.GetPath(), "");
  EXPECT_FALSE(doc.WriteFile(&out));
  EXPECT_FALSE(doc.ReadFile(kReadableKinds, 1, &out));
  EXPECT_FALSE(doc.WriteTo(longPath.c_str(), &out));
  EXPECT_NE(out.joined().find("longer than 259 characters"), std::string::npos) << out.joined();
  // Looks for the name that cutting the path to 259 characters would have given, to show that no
  // such file was written.
  EXPECT_FALSE(std::filesystem::exists(longPath.substr(0, 259)));
  std::string fits = longPath.substr(0, 259);
  // Exactly 259 characters is still allowed. The path is passed in because the document has none
  // of its own.
  EXPECT_TRUE(doc.WriteTo(fits.c_str(), &out)) << out.joined();
}

// Confirms that the locale adopted at the top really took effect; without this the number checks
// could pass under the default one.
TEST(GsfDocumentLocale, TheAskedLocaleIsInForce) { expectAskedLocale(); }

}  // namespace
