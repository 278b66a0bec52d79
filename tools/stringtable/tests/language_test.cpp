/*
 * Exercises how the game finds, loads and switches its language tables, using real table files in
 * a temporary program folder. The fixture writes an English and a French table, sets up the
 * command manager and the option registry and mounts the folder. Most tests then create
 * LANGUAGE_IO, choose a language through the DefaultLanguage option and call loadLanguage, because
 * creation alone makes no table current. Texts are looked up through the static functions, which
 * also have to answer when there is no instance.
 */
#include "app/game/gprj/language_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

#include "app/game/gprj/string_table.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "core/txtparam/wide_string.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "tools/stringtable/tests/table_fixture.h"

namespace {

using namespace tabletest;
using gprj::LANGUAGE_IO;

// A language folder of mktbl tables below a temporary program folder, on a
// file system that finds names without regard to case unless asked to.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    write("english", u"English", "\"menu.start\"\tStart race\n\"hud.lap\"\tLap %1% of %2%\n");
    write("french", u"French", "\"menu.start\"\tD\xC3\xA9marrer\n");
    mount(false);
  }
  // The language object goes first, while the file system, the options and the command manager
  // still exist.
  void TearDown() override {
    LANGUAGE_IO::destroyInstance();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
  }
  // Replaces the file system SetUp made, so a test can switch to exact case or add a second root.
  // The second pointer is passed on only when an extra root was given.
  void mount(bool exactCase, const std::string& extraRoot = std::string()) {
    fs::System::Destroy();
    ASSERT_TRUE(fs::System::Create(exactCase));
    const char* roots[] = {program.path().c_str(), extraRoot.c_str()};
    fs::System::MountDrives(std::span<const char* const>(roots, extraRoot.empty() ? 1 : 2));
  }
  void write(const std::string& folder, const std::u16string& name, const std::string& source) {
    std::vector<std::uint8_t> bytes = build(source, named(name));
    program.write("language/" + folder + "/common.tbl", std::string(bytes.begin(), bytes.end()));
  }
  void create() {
    vel::COMMAND_LINE commandLine("brakkon2");
    ASSERT_TRUE(LANGUAGE_IO::CreateDefTable(&commandLine, program.path().c_str()));
  }
  static void choose(const char* language) { vels::writeStringOption(nullptr, "DefaultLanguage", language); }
  static std::int32_t run(const char* line) { return ornp::getCmdManagerCollection()->Execute(line); }
  // The marker lets a comparison fail with a readable text, instead of reading a name through a
  // null table.
  static std::u16string current() {
    gprj::STRING_TABLE* table = LANGUAGE_IO::currentTable();
    return table ? text(table->Name()) : u"<none>";
  }

  TempDir program;
};

TEST_F(LanguageTest, TheDefaultLanguageIsEnglish) {
  create();
  // Creation stores the default in the option but loads nothing, so the current name is still
  // "Unknown".
  EXPECT_STREQ(LANGUAGE_IO::currentLanguageName(), "Unknown");
  char value[32];
  ASSERT_EQ(vels::getStringOption(nullptr, "DefaultLanguage", value, sizeof value), 1);
  EXPECT_STREQ(value, "English");
  EXPECT_EQ(LANGUAGE_IO::findText("menu.start"), nullptr);  // no current table yet
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  EXPECT_STREQ(LANGUAGE_IO::currentLanguageName(), "English");
  EXPECT_EQ(text(LANGUAGE_IO::findText("menu.start")), u"Start race");
  EXPECT_EQ(LANGUAGE_IO::findText("menu.none"), nullptr);
}

TEST_F(LanguageTest, FrenchThenTheFallbacks) {
  create();
  choose("french");
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  EXPECT_STREQ(LANGUAGE_IO::currentLanguageName(), "french");
  EXPECT_EQ(text(LANGUAGE_IO::findText("menu.start")), u"Démarrer");
  // The option still says french. First its file is gone and then, further down, it is there but
  // holds no valid table; both cases have to end at English.
  std::filesystem::remove(program / "language/french/common.tbl");
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());  // "English", the default language
  EXPECT_STREQ(LANGUAGE_IO::currentLanguageName(), "English");
  EXPECT_EQ(current(), u"English");
  program.write("language/french/common.tbl", "CLEV broken");
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  EXPECT_EQ(current(), u"English");
}

TEST_F(LanguageTest, TheLastFallbackIsEnglishCommonTbl) {
  // With exact case the default language "English" no longer matches the folder, so only the last
  // fallback, spelled in lower case, can succeed.
  mount(true);  // "English" is no longer "english"
  create();
  choose("french");
  std::filesystem::remove(program / "language/french/common.tbl");
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  EXPECT_STREQ(LANGUAGE_IO::currentLanguageName(), "English");
  EXPECT_EQ(text(LANGUAGE_IO::findText("menu.start")), u"Start race");
}

TEST_F(LanguageTest, WhenEveryTableFailsTheCurrentOneStays) {
  create();
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  gprj::STRING_TABLE* before = LANGUAGE_IO::currentTable();
  std::filesystem::remove_all(program / "language");
  EXPECT_FALSE(LANGUAGE_IO::loadLanguage());
  // The same pointer must come back: a failed load neither clears nor replaces the current table.
  EXPECT_EQ(LANGUAGE_IO::currentTable(), before);
}

TEST_F(LanguageTest, ALanguageThatIsNoFolderNameIsNeverLookedFor) {
  program.write("secret/common.tbl", std::string());
  // This is a valid table just outside the language folder. If the name were joined to the path
  // unchecked, the current table would be called "Secret" rather than "English".
  write("../secret", u"Secret", "\"menu.start\"\tleaked\n");
  create();
  for (const char* language : {"../secret", "..", "a/b", "a\\b"}) {
    choose(language);
    ASSERT_TRUE(LANGUAGE_IO::loadLanguage()) << language;
    EXPECT_EQ(current(), u"English") << language;
  }
}

TEST_F(LanguageTest, SetLanguageGoesBackToAnEarlierTableWithoutReadingIt) {
  create();
  choose("french");
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  choose("english");
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  EXPECT_EQ(current(), u"English");
  // With the files gone, the switches below can succeed only from tables that are still in memory.
  std::filesystem::remove_all(program / "language");
  EXPECT_EQ(run("SetLanguage FRENCH"), 0);
  EXPECT_EQ(text(LANGUAGE_IO::findText("menu.start")), u"Démarrer");
  EXPECT_EQ(run("setlanguage English"), 0);
  EXPECT_EQ(current(), u"English");
  // The command returns 1 for a language that is not loaded or a wrong number of arguments. The 2
  // further down comes from a command name that does not exist.
  EXPECT_EQ(run("SetLanguage Klingon"), 1);
  EXPECT_EQ(run("SetLanguage"), 1);
  EXPECT_EQ(run("SetLanguage French English"), 1);
  EXPECT_EQ(run("SetLanguages French"), 2);
}

TEST_F(LanguageTest, RepeatedLoadsKeepAtMostTwentyTables) {
  create();
  // Five loads more than the limit force older tables out, and the text lookup afterwards shows
  // that the current one is not among them.
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(LANGUAGE_IO::loadLanguage()) << i;
  EXPECT_EQ(LANGUAGE_IO::instance()->Implementation()->TableCount(), gprj::_LANGUAGE_IO_IMP::kMaxTables);
  EXPECT_EQ(text(LANGUAGE_IO::findText("menu.start")), u"Start race");
}

TEST_F(LanguageTest, AdditionalTablesAnswerAfterTheCurrentOne) {
  // menu.start is repeated on purpose: the current table must win, and the additional one answers
  // only for keys the current one lacks. The last entry checks a lookup by number and sub
  // identifier.
  std::vector<std::uint8_t> extra = build("\"extra.key\"\tExtra\n\"menu.start\"\tnot this one\n5:3\tFive three\n");
  program.write("language/English/extra.tbl", std::string(extra.begin(), extra.end()));
  create();
  ASSERT_NE(LANGUAGE_IO::instance()->LoadAdditional("extra.tbl"), nullptr);
  EXPECT_EQ(LANGUAGE_IO::instance()->LoadAdditional("missing.tbl"), nullptr);
  EXPECT_EQ(LANGUAGE_IO::findText("extra.key"), nullptr);  // still no current table
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  EXPECT_EQ(text(LANGUAGE_IO::findText("extra.key")), u"Extra");
  EXPECT_EQ(text(LANGUAGE_IO::findText("menu.start")), u"Start race");
  EXPECT_EQ(text(LANGUAGE_IO::findText(5, 3)), u"Five three");
}

TEST_F(LanguageTest, LocalizedWideStringsFallBackToTheirKeys) {
  // No instance exists yet, so the key itself comes back as wide text. The result belongs to the
  // caller, who releases it with wideFree.
  char16_t* key = gprj::createLocalizedWideString("menu.start");
  EXPECT_EQ(text(key), u"menu.start");
  txtparam::wideFree(key);
  create();
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  char16_t* found = gprj::createLocalizedWideString("menu.start");
  EXPECT_EQ(text(found), u"Start race");
  txtparam::wideFree(found);
  // The byte E9 is é in Windows-1252 and would be malformed as UTF-8, so this shows which encoding
  // a key is widened from.
  char16_t* cp = gprj::createLocalizedWideString("caf\xE9");
  EXPECT_EQ(text(cp), u"café");
  txtparam::wideFree(cp);
  EXPECT_EQ(gprj::createLocalizedWideString(nullptr), nullptr);
}

TEST_F(LanguageTest, TheLangOptionNamesTheFolder) {
  TempDir other;
  std::vector<std::uint8_t> bytes = build("\"menu.start\"\tElsewhere\n", named(u"English"));
  other.write("english/common.tbl", std::string(bytes.begin(), bytes.end()));
  // The other folder has to be mounted as well, since files are found only below the mounted
  // roots.
  mount(false, other.path());
  vel::COMMAND_LINE commandLine(("brakkon2 -lang " + other.path()).c_str());
  ASSERT_TRUE(LANGUAGE_IO::CreateDefTable(&commandLine, program.path().c_str()));
  EXPECT_TRUE(LANGUAGE_IO::CreateDefTable(&commandLine));  // exists already
  ASSERT_TRUE(LANGUAGE_IO::loadLanguage());
  // The program folder has its own English table with "Start race", so this text proves that the
  // option took precedence.
  EXPECT_EQ(text(LANGUAGE_IO::findText("menu.start")), u"Elsewhere");
  // TearDown destroys the instance once more, so a second call has to be harmless.
  LANGUAGE_IO::destroyInstance();
  EXPECT_FALSE(LANGUAGE_IO::isCreated());
  EXPECT_EQ(LANGUAGE_IO::currentTable(), nullptr);
  EXPECT_EQ(LANGUAGE_IO::findText("menu.start"), nullptr);
}

}  // namespace
