/*
 * Takes string tables the whole way round: source text is parsed, written as table bytes, loaded,
 * and read back by number, by key text and by source text, in UTF-16 and in 8-bit form. Keys are
 * compared with what zlib and iconv compute, so an error shared by writer and reader would still
 * show. Sources the writer must refuse are matched by their messages. The last test runs the
 * command-line tool and loads its output through the file system, which has to be created and
 * mounted before the first successful Load.
 */
#include "app/game/gprj/string_table.h"

#include <iconv.h>
#include <sys/wait.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/game/gprj/string_table_format.h"
#include "core/crc/crc32.h"
#include "core/vel/lang_cp.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "tools/stringtable/tests/table_fixture.h"

namespace {

using namespace tabletest;
using gprj::STRING_TABLE;

// One line for each way to write a key: decimal, quoted text, a sub identifier after a colon,
// hexadecimal, and u"..." for a source text. The doubled backslashes reach the parser as \t and \n
// escapes, not as a real tab, which would separate key and text. The keys are not in order here;
// the stored entries have to be.
const char kSource[] =
    "# comment\n"
    "1\tBrakkon 2\n"
    "\"menu.start\"\tStart race\n"
    "\"menu.start\":2\tStart (two)\n"
    "0x10:1\tSixteen\\tone\\n\n"
    "u\"Démarrer\"\tStart\n"
    "7\tCafé \xE2\x82\xAC 5\n";

// zlib's CRC-32 of iconv's UTF-16LE for a UTF-8 text.
std::uint32_t zlibKeyOfUtf8(const std::string& utf8) {
  // Naming the byte order keeps iconv from putting a byte order mark in front, which would change
  // the CRC. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = utf8;
  // UTF-16 needs at most two bytes for each UTF-8 byte, so this is ample, and the extra 4 keep the
  // buffer from being empty for an empty text.
  std::vector<char> out(in.size() * 4 + 4);
  char* inp = in.data();
  char* outp = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  // Only the bytes written are counted, with no terminator: "Start" gives 10.
  std::size_t bytes = out.size() - outLeft;
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(bytes)));
}

class StringTableModes : public ::testing::TestWithParam<st::Mode> {};

TEST_P(StringTableModes, FindsEveryTextByKeyKeyTextAndSourceText) {
  STRING_TABLE table(&vel::globalCodePage());
  ASSERT_TRUE(load(table, build(kSource, named(u"English", GetParam()))));
  EXPECT_EQ(text(table.Name()), u"English");
  EXPECT_EQ(table.Count(), 6);
  EXPECT_EQ(gprj::tbl::isUtf16(table.Version()), GetParam() == st::Mode::kUtf16);
  EXPECT_EQ(text(table.FindText(1, 0)), u"Brakkon 2");
  EXPECT_EQ(text(table.FindTextByKey("menu.start")), u"Start race");
  EXPECT_EQ(text(table.FindText(crc::crc32("menu.start"), 2)), u"Start (two)");
  EXPECT_EQ(text(table.FindText(16, 1)), u"Sixteen\tone\n");
  // Key 16 exists only with sub 1, and a lookup with another sub does not fall back to it. The
  // "<null>" comes from the fixture's text(), which keeps a missing text apart from an empty one.
  EXPECT_EQ(text(table.FindText(16, 0)), u"<null>");
  EXPECT_EQ(text(table.FindText(7, 0)), u"Café € 5");
  EXPECT_EQ(text(table.Translate(u"Démarrer")), u"Start");
  EXPECT_EQ(table.Translate(u"Stop"), nullptr);
  EXPECT_EQ(table.FindTextByKey("menu.quit"), nullptr);
  char narrow[16];
  // In Windows-1252 é is 0xE9 and the euro sign 0x80. The spaces after them also end the hex
  // escapes in the literal.
  EXPECT_STREQ(table.GetText8(narrow, sizeof narrow, 7, 0), "Caf\xE9 \x80 5");
  // The size includes the terminator: 5 bytes hold four characters and the zero.
  EXPECT_STREQ(table.GetText8(narrow, 5, 1, 0), "Brak");
  // A missing text gives an empty string here, where FindText gives null.
  EXPECT_STREQ(table.GetText8(narrow, sizeof narrow, 99, 0), "");
  // The stored entries are ordered for the binary search.
  for (int i = 1; i < table.Count(); ++i) {
    const STRING_TABLE::Entry& a = table.Entries()[i - 1];
    const STRING_TABLE::Entry& b = table.Entries()[i];
    // The comparison is strict, so it also rules out two entries with the same key and sub.
    EXPECT_TRUE(a.key < b.key || (a.key == b.key && a.sub < b.sub)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, StringTableModes, ::testing::Values(st::Mode::kUtf16, st::Mode::k8Bit));

TEST(StringTableTest, VersionOneHasNoSubIdentifiers) {
  STRING_TABLE table(&vel::globalCodePage());
  ASSERT_TRUE(load(table, build("1\tone\n2\ttwo\n", named(u"Old", st::Mode::k8BitNoSub))));
  EXPECT_EQ(table.Version() >> 16, 1u);
  EXPECT_EQ(text(table.FindText(2, 0)), u"two");
  std::vector<st::SourceEntry> entries;
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(st::parseSource("1:3\tsub\n", &entries, &error));
  EXPECT_FALSE(st::buildTable(entries, named(u"Old", st::Mode::k8BitNoSub), &bytes, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

TEST(StringTableTest, AnEmptyWideNameTakesTheFileName) {
  STRING_TABLE table(&vel::globalCodePage());
  ASSERT_TRUE(load(table, build("1\tx\n"), "language/german/Deutsch.tbl"));
  // Folder and extension are dropped for the name, while Path() keeps the whole string.
  EXPECT_EQ(text(table.Name()), u"Deutsch");
  EXPECT_STREQ(table.Path(), "language/german/Deutsch.tbl");
}

TEST(StringTableTest, KeysOfSourceTextsAreTheCrcOfTheirUtf16) {
  // The texts range from nothing, whose key is 0, to a character outside the basic plane, which
  // becomes the surrogate pair D83D DE97 and so adds four bytes to the CRC.
  for (const char* utf8 : {"", "Start", "Démarrer", "日本語", "\xF0\x9F\x9A\x97 car"}) {
    std::u16string wide;
    ASSERT_TRUE(st::utf8ToUtf16(utf8, &wide));
    EXPECT_EQ(gprj::wideKey(wide.c_str()), zlibKeyOfUtf8(utf8)) << utf8;
  }
  EXPECT_EQ(crc::crc32("menu.start"), static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("menu.start"), 10)));
}

TEST(StringTableTest, TheKeyValuesAreTheTablesOwn) {
  st::WriteOptions a = named(u"A"), b = named(u"A");
  b.keyStart = 12345;
  b.keyStep = 0;
  std::vector<std::uint8_t> first = build("1\tsame text\n", a), second = build("1\tsame text\n", b);
  // Without this the test would also pass if the writer ignored the key values.
  EXPECT_NE(first, second);
  for (const auto* bytes : {&first, &second}) {
    STRING_TABLE table(&vel::globalCodePage());
    ASSERT_TRUE(load(table, *bytes));
    EXPECT_EQ(text(table.FindText(1, 0)), u"same text");
  }
}

TEST(StringTableTest, WriterRefusals) {
  struct Case {
    const char* source;
    st::Mode mode;
    const char* error;
  };
  const Case cases[] = {
      {"", st::Mode::kUtf16, "at least one"},
      {"1 no tab\n", st::Mode::kUtf16, "line 1: no tab"},
      {"x\tkey\n", st::Mode::kUtf16, "neither a number"},
      {"\"open\tkey\n", st::Mode::kUtf16, "closing quote"},
      {"1:x\tsub\n", st::Mode::kUtf16, "sub identifier"},
      {"1\ta\n\n1\tb\n", st::Mode::kUtf16, "line 3: the same key"},
      {"1\t\xFF\n", st::Mode::kUtf16, "not UTF-8"},
      {"1\t\xE6\x97\xA5\n", st::Mode::k8Bit, "does not fit"},
      {"\"\xE6\x97\xA5\"\tkey\n", st::Mode::kUtf16, "outside Windows-1252"},
  };
  for (const Case& c : cases) {
    std::vector<st::SourceEntry> entries;
    std::vector<std::uint8_t> bytes;
    std::string error;
    // Some cases fail in the parser and others in the writer. The && keeps the writer from running
    // on the entries of a failed parse, so error holds the first refusal.
    bool ok = st::parseSource(c.source, &entries, &error) && st::buildTable(entries, named(u"N", c.mode), &bytes, &error);
    EXPECT_FALSE(ok) << c.source;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.source << " -> " << error;
  }
}

// The arguments go to the shell unquoted, so the paths must hold no spaces. The result is -1 when
// the command did not exit by itself.
int runMktbl(const std::string& args) {
  std::string command = std::string(MKTBL) + " " + args + " 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MktblTest, WritesBothModesThatTheTableLoadsThroughTheFileSystem) {
  TempDir dir;
  dir.write("src.txt", "1\tTitle\n\"greeting\"\tHello\n");
  // The / binds tighter than +, so each path is complete before it is joined to the command.
  ASSERT_EQ(runMktbl("--name Français " + dir / "src.txt" + " " + dir / "wide.tbl"), 0);
  ASSERT_EQ(runMktbl("--mode 8bit --key-start 0x77 --key-step 3 " + dir / "src.txt" + " " + dir / "narrow.tbl"), 0);
  ASSERT_TRUE(fs::System::Create(false));
  const char* roots[] = {dir.path().c_str()};
  fs::System::MountDrives(roots);
  STRING_TABLE wide(&vel::globalCodePage()), narrow(&vel::globalCodePage());
  ASSERT_TRUE(wide.Load((dir / "wide.tbl").c_str()));
  ASSERT_TRUE(narrow.Load((dir / "narrow.tbl").c_str()));
  // The refused load must also leave the held table as it was, which the lookups in wide below
  // depend on.
  EXPECT_FALSE(wide.Load((dir / "wide.tbl").c_str()));  // a table is held already
  EXPECT_EQ(text(wide.Name()), u"Français");
  EXPECT_EQ(text(narrow.Name()), u"");  // 8-bit names are kept as they are
  EXPECT_EQ(text(wide.FindTextByKey("greeting")), u"Hello");
  EXPECT_EQ(text(narrow.FindTextByKey("greeting")), u"Hello");
  STRING_TABLE missing(&vel::globalCodePage());
  EXPECT_FALSE(missing.Load((dir / "missing.tbl").c_str()));
  fs::System::Destroy();

  // Exit 2 stands for a wrong command line, here an unknown mode and then a missing output. Exit 1
  // stands for a source that is refused, and then no table file may be left.
  EXPECT_EQ(runMktbl("--mode 16bit " + dir / "src.txt" + " " + dir / "x.tbl"), 2);
  EXPECT_EQ(runMktbl(dir / "src.txt"), 2);
  dir.write("bad.txt", "1\tone\n1\tagain\n");
  EXPECT_EQ(runMktbl(dir / "bad.txt" + " " + dir / "bad.tbl"), 1);
  EXPECT_FALSE(dir.exists("bad.tbl"));
}

}  // namespace
