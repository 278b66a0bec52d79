/*
 * Checks Setup sections in two ways: as text, read through the shared helpers and written back,
 * and as objects filled through their accessors. Variables are matched by type and by name without
 * regard to case, so two of different types may share a name. In the accessor calls -1 stands for
 * a plain variable, while other numbers are an element index or an array size, depending on the
 * call. The failure cases check the message text as well as the result.
 */
#include "setup/format/setup_section.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/streams/file_stream_mem.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/text_locale.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/tests/section_io.h"

namespace {

using namespace gsf2;

// As a namespace-scope initialiser this runs before the test runner starts, so the locale is in
// place for the first test that reads or writes numbers.
const bool kLocaleAdopted = adoptEnvironmentLocale();

// The text must begin with what follows the keyword on the dot line, such as " Car", or with a
// line break for a section without a name.
std::unique_ptr<SETUP_SECTION> readSetup(const std::string& text, MessageCapture* out) {
  return readSection<SETUP_SECTION>(text, out);
}

// The normal form the writer produces: type names in fixed spelling, floats with six decimals,
// colours in hex, CRLF line ends. The equals sign stands at offset 6 for the type, plus the
// longest name, plus 6, so that a dimension fits between; with names of at most 5 that is 17.
const char kCanonical[] =
    ".Setup Car\r\n"
    "Bool  On         = 1\r\n"
    "Int   Gears[3]   = {4, 5, 6}\r\n"
    "Float Mass       = 1250.500000\r\n"
    "Text  Label      = \"fast \\\"one\\\"\"\r\n"
    "R2DV  Pos        = {1.000000, 2.000000}\r\n"
    "R3DV  Dir        = {0.000000, 1.000000, 0.000000}\r\n"
    "ARGB  Paint      = {0xFF, 0x10, 0x20, 0x30}\r\n"
    "Rect  Box        = {0.000000, 0.000000, 640.000000, 480.000000}\r\n"
    "File  Model      = \"cars/a.mdl\"\r\n"
    "Int   Mass       = 0\r\n"
    "Int   One[1]     = {7}\r\n"
    ".End // Setup section\r\n";

TEST(SetupSection, ReadsAndWritesBackByteForByte) {
  MessageCapture out;
  // The input strays from the normal form on purpose: mixed case, a comment, a blank line, a Bool
  // of 7 that is written as 1, TextC that is written as Text, and an Int without a value.
  std::string text =
      " Car\n"
      "bool On = 7  // a comment\n"
      "\n"
      "INT Gears[3] = {4, 5, 6}\n"
      "Float Mass = 1250.5\n"
      "TextC Label = \"fast \\\"one\\\"\"\n"
      "R2DV Pos = {1, 2}\n"
      "R3DV Dir = {0, 1, 0}\n"
      "ARGB Paint = {255, 16, 32, 48}\n"
      "Rect Box = {0, 0, 640, 480}\n"
      "File Model = \"cars/a.mdl\"\n"
      "Int Mass\n"
      "Int One[1] = {7}\n"
      ".end\n";
  auto section = readSetup(text, &out);
  ASSERT_TRUE(section) << out.joined();
  EXPECT_EQ(out.joined(), "");
  EXPECT_STREQ(section->GetName(), "Car");
  EXPECT_STREQ(section->GetSourceFile(), "s.gsf");
  EXPECT_EQ(section->GetLine(), 1);
  // The type in the lookup picks the Int named Mass, not the Float of the same name. It has no
  // value yet is written as 0.
  EXPECT_TRUE(section->FindVar(VAR_TYPE_INT, "mass")->HasNoValue());
  std::string written = writeSection(section.get());
  EXPECT_EQ(written, kCanonical);
  // The '=' of every line stands in column 18 for a longest name of 5.
  EXPECT_EQ(written.find("= 1\r\n") - written.find("Bool"), 17u);

  // The first line is cut off and replaced by " Car", since the reader expects the keyword of the
  // dot line to be consumed already. The CRLF ends and the comment after .End are thereby read
  // back too.
  std::string again = written.substr(written.find('\n') + 1);
  auto reread = readSetup(" Car\n" + again, &out);
  ASSERT_TRUE(reread) << out.joined();
  EXPECT_EQ(writeSection(reread.get()), kCanonical);
}

TEST(SetupSection, MalformedBodiesFailWithNumberedMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"\nInt a = 1\n", "s.gsf(2): E0403 Expecting .End directive, but end of file found"},
      {"\n.Ende\n", "s.gsf(2): E0404 .End keyword expected"},
      {"\nLong a = 1\n.End\n", "s.gsf(2): E0410 Undefined variable type: Long"},
      {"\nInt = 1\n.End\n", "s.gsf(2): E0411 Variable name expected"},
      {"\nInt a[0] = {}\n.End\n", "s.gsf(2): E0412 Wrong array dimension"},
      {"\nInt a[1025]\n.End\n", "s.gsf(2): E0412 Wrong array dimension"},
      {"\nInt a[-2]\n.End\n", "s.gsf(2): E0412 Wrong array dimension"},
      {"\nInt a[2 = {1, 2}\n.End\n", "s.gsf(2): E0009: Unexpected character '='; ']' expected"},
      {"\nInt a 1\n.End\n", "s.gsf(2): E0009: Unexpected character '1'; '=' expected"},
      {"\nInt a[3] = {1, 2}\n.End\n", "s.gsf(2): Unexpected error during loading the variable a"},
      {"\nInt a[2] = {1, 2, 3}\n.End\n", "s.gsf(2): Unexpected error during loading the variable a"},
      {"\nARGB c = {1, 2}\n.End\n", "s.gsf(2): Unexpected error during loading the variable c"},
      {"\nInt ok = 1\nText t = \"open\n.End\n", "s.gsf(3): Unexpected error during loading the variable t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MessageCapture out;
    EXPECT_FALSE(readSetup(c.text, &out));
    EXPECT_NE(out.joined().find(c.message), std::string::npos) << out.joined();
  }
  // The long name is built at run time and so stands outside the table of literals; its 130
  // characters exceed what the reader takes as one keyword.
  MessageCapture out;
  EXPECT_FALSE(readSetup("\nInt " + std::string(130, 'n') + " = 1\n.End\n", &out));
  EXPECT_NE(out.joined().find("E0006: Keyword is too long"), std::string::npos) << out.joined();
}

TEST(SetupSection, LookupsTakeTheFirstMatch) {
  SETUP_SECTION s(nullptr, nullptr, nullptr);
  EXPECT_EQ(s.GetLine(), 0);
  ASSERT_TRUE(s.EnsureInt("Speed", 5));
  // AddVariable accepts a name that is already there, which gives two Ints that differ just in
  // case. The calls by name below reach the first, and the second keeps its 0.
  ASSERT_TRUE(s.AddVariable(VAR_TYPE_INT, "speed", -1));
  ASSERT_TRUE(s.SetInt("SPEED", 9, -1));
  std::int32_t v = 0;
  ASSERT_TRUE(s.GetInt("speed", &v, -1));
  EXPECT_EQ(v, 9);
  ASSERT_TRUE(static_cast<VAR_DESCRIPTOR_INT*>(s.GetVariable(1))->Get(-1, &v));
  EXPECT_EQ(v, 0);
  // For an existing plain variable Ensure succeeds but leaves the value alone, so 9 stays and 1 is
  // dropped.
  EXPECT_TRUE(s.EnsureInt("speed", 1));
  ASSERT_TRUE(s.GetInt("speed", &v, -1));
  EXPECT_EQ(v, 9);
  // Index 0 fails on a plain variable; it is not treated as an array of one.
  EXPECT_FALSE(s.GetInt("speed", &v, 0));
  EXPECT_FALSE(s.GetFloat("speed", nullptr, -1));
  EXPECT_FALSE(s.SetFloat("missing", 1, -1));
  EXPECT_EQ(s.FindVar(VAR_TYPE_FLOAT, "missing"), nullptr);
  EXPECT_EQ(s.GetVariableCount(), 2);
  EXPECT_EQ(s.GetVariable(2), nullptr);
  EXPECT_EQ(s.GetVariable(-1), nullptr);
  // A type number outside the known kinds is refused, so nothing is added.
  EXPECT_FALSE(s.AddVariable(10, "x", -1));
}

TEST(SetupSection, EnsureBesideAnArrayAddsNothing) {
  SETUP_SECTION s(nullptr, nullptr, nullptr);
  ASSERT_TRUE(s.EnsureArray(VAR_TYPE_FLOAT, "Gear", 6));
  // Unlike EnsureInt on an existing variable, EnsureArray returns false when an array of the same
  // type, name and size is already present.
  EXPECT_FALSE(s.EnsureArray(VAR_TYPE_FLOAT, "gear", 6));
  EXPECT_FALSE(s.EnsureArray(VAR_TYPE_FLOAT, "gear", 0));
  EXPECT_FALSE(s.EnsureArray(VAR_TYPE_FLOAT, "gear", 1025));
  EXPECT_FALSE(s.EnsureArray(VAR_TYPE_FLOAT, nullptr, 2));
  // A plain Float is not added beside an array of that name, and the result is false.
  EXPECT_FALSE(s.EnsureFloat("gear", 1));
  EXPECT_EQ(s.GetVariableCount(), 1);
  EXPECT_TRUE(s.HasElement(VAR_TYPE_FLOAT, "gear", 5));
  EXPECT_FALSE(s.HasElement(VAR_TYPE_FLOAT, "gear", 6));
  // Asking for -1 means the plain variable, which an array does not satisfy; valid elements here
  // run from 0 to 5.
  EXPECT_FALSE(s.HasElement(VAR_TYPE_FLOAT, "gear", -1));
  EXPECT_NE(s.FindVarWithCount(VAR_TYPE_FLOAT, "gear", 6), nullptr);
  EXPECT_EQ(s.FindVarWithCount(VAR_TYPE_FLOAT, "gear", -1), nullptr);
  // Another size counts as another variable, so a second array of the same name is added.
  EXPECT_TRUE(s.EnsureArray(VAR_TYPE_FLOAT, "gear", 3));
  EXPECT_EQ(s.GetVariableCount(), 2);
}

TEST(SetupSection, EveryKindsAccessorsAndCopies) {
  SETUP_SECTION s(nullptr, "Src", nullptr);
  ASSERT_TRUE(s.EnsureBool("b", 1));
  ASSERT_TRUE(s.EnsureFloat("f", 2.5f));
  ASSERT_TRUE(s.EnsureARGB("c", 0x11223344));
  ASSERT_TRUE(s.EnsureText("t", "hello"));
  ASSERT_TRUE(s.EnsureR2DV("v2", {1, 2}));
  ASSERT_TRUE(s.EnsureR3DV("v3", {1, 2, 3}));
  ASSERT_TRUE(s.EnsureRect("r", {1, 2, 3, 4}));
  ASSERT_TRUE(s.SetText("t", "bye", -1));
  ASSERT_TRUE(s.SetRect("r", {4, 3, 2, 1}, -1));
  SETUP_SECTION copy(nullptr, "Dst", nullptr);
  ASSERT_TRUE(s.CopyVariablesTo(&copy));
  // Changing the source after the copy must not show in the copy, which still reads "bye" below;
  // the text is duplicated, not shared.
  ASSERT_TRUE(s.SetText("t", "source", -1));
  std::uint8_t b = 0;
  float f = 0;
  std::uint32_t c = 0;
  const char* t = nullptr;
  R2DV v2{};
  R3DV v3{};
  RECT r{};
  EXPECT_TRUE(copy.GetBool("B", &b, -1) && b == 1);
  EXPECT_TRUE(copy.GetFloat("f", &f, -1) && f == 2.5f);
  EXPECT_TRUE(copy.GetARGB("c", &c, -1) && c == 0x11223344u);
  ASSERT_TRUE(copy.GetText("t", &t, -1));
  EXPECT_STREQ(t, "bye");
  EXPECT_TRUE(copy.GetR2DV("v2", &v2, -1) && v2 == (R2DV{1, 2}));
  EXPECT_TRUE(copy.GetR3DV("v3", &v3, -1) && v3 == (R3DV{1, 2, 3}));
  EXPECT_TRUE(copy.GetRect("r", &r, -1) && r == (RECT{4, 3, 2, 1}));
  EXPECT_TRUE(copy.SetBool("b", 0, -1) && copy.SetARGB("c", 1, -1) && copy.SetR2DV("v2", {0, 0}, -1) &&
              copy.SetR3DV("v3", {0, 0, 0}, -1) && copy.SetFloat("f", 0, -1));
  // The name exists but as a Bool, and the setters do not convert between types.
  EXPECT_FALSE(copy.SetInt("b", 0, -1));
  EXPECT_TRUE(copy.RemoveVariable(VAR_TYPE_TEXT, "T", -1));
  EXPECT_FALSE(copy.RemoveVariable(VAR_TYPE_TEXT, "t", -1));
  // The last argument must match the array size. A Rect has four numbers but is still a plain
  // variable, so 4 finds nothing.
  EXPECT_FALSE(copy.RemoveVariable(VAR_TYPE_RECT, "r", 4));
  EXPECT_EQ(copy.GetVariableCount(), 6);
  EXPECT_EQ(s.GetVariableCount(), 7);
}

TEST(SetupSection, AnEmptySectionAndAnUnsetTextStillWrite) {
  SETUP_SECTION empty(nullptr, nullptr, nullptr);
  // Without a name the dot line ends right after the keyword, with no trailing blank.
  EXPECT_EQ(writeSection(&empty), ".Setup\r\n.End // Setup section\r\n");
  SETUP_SECTION s(nullptr, nullptr, nullptr);
  ASSERT_TRUE(s.AddVariable(VAR_TYPE_TEXT, "t", -1));
  ASSERT_TRUE(s.AddVariable(VAR_TYPE_FILE, "f", 2));
  // Text that was never set is written as an empty string, for each element of an array too. The
  // longest name is 1, so the equals sign stands at 6 + 1 + 6 = 13.
  EXPECT_EQ(writeSection(&s), ".Setup\r\nText  t      = \"\"\r\nFile  f[2]   = {\"\", \"\"}\r\n.End // Setup section\r\n");
}

TEST(SetupSection, AFailedWriteIsReported) {
  SETUP_SECTION s(nullptr, nullptr, nullptr);
  ASSERT_TRUE(s.EnsureInt("a", 1));
  // A constant stream of zero bytes cannot take the output, which forces the write to fail.
  auto* stream = new fs::FILE_STREAM_MEM_CONST("", 0);
  MessageCapture out;
  auto* writer = new fs::FILE_TEXT_WRITER("w", stream, &out);
  EXPECT_FALSE(s.Write(writer));
  writer->Close();
  EXPECT_NE(out.joined().find("Can't save variable list"), std::string::npos) << out.joined();
}

}  // namespace
