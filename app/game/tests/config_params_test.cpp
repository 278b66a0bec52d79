/*
 * Drives the configuration service the way the game does: a command line creates it, then command
 * text goes through the command manager collection and changes options, the folder table or the
 * mode flags, which the tests read back. These parts are process-wide, so the fixture builds them
 * in a fixed order and takes them down in reverse. The script tests add a driver of their own and
 * record which lines arrive as commands. The tests at the end need no service: they cover path
 * prefixes and the ownership of command receivers.
 */
#include "app/game/gprj/config_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/game/gprj/config_params_imp.h"
#include "app/game/gprj/path_prefix.h"
#include "app/gprj/config_flags.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/application.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "core/mem/allocation.h"
#include "fs/async/mount_table.h"
#include "fs/drives/system.h"
#include "fs/stream/crt_file_stream.h"
#include "fs/tests/fake_driver.h"
#include "fs/tests/temp_dir.h"

namespace {

using gprj::CONFIG_PARAMS;

// Every command line the service saw, in order.
struct CommandRecorder : ornp::HDL_CMD_MANAGER {
  std::vector<std::string> lines;
  // The constructor passes the collection to the base, so a recorder can be made only once the
  // collection exists, and has to be there before the script whose lines it should see.
  CommandRecorder() : HDL_CMD_MANAGER(900, ornp::getCmdManagerCollection()) {}
  void OnBeforeCommand(const char* text) override { lines.push_back(text); }
};

// The command manager, the options, a file system over one temporary folder
// and the service, made with a command line.
class ConfigParamsTest : public ::testing::Test {
 protected:
  // The order matters: the service answers commands through the collection, writes to the option
  // registry and asks the file system about drives, so it comes last.
  void SetUp() override {
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
    make("brakkon2 -ini " + root / "cfg");
  }
  // The service goes first, while what it uses still stands. The two flags live outside it and
  // would otherwise leak from a developer mode test into the next one.
  void TearDown() override {
    CONFIG_PARAMS::destroy();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
    gprj::setDeveloperMode(false);
    gprj::setBackgroundFlag(false);
  }
  // Destroying first lets a test call this again to swap the service of SetUp for one with another
  // command line; on the first call there is nothing to destroy. The command line object itself
  // ends with this function.
  void make(const std::string& line) {
    CONFIG_PARAMS::destroy();
    vel::COMMAND_LINE commandLine(line.c_str());
    ASSERT_TRUE(CONFIG_PARAMS::create(&commandLine, "/opt/brakkon2"));
    ASSERT_NE(config()->Implementation(), nullptr);
  }
  static CONFIG_PARAMS* config() { return CONFIG_PARAMS::get(); }
  static std::int32_t run(const std::string& line) { return ornp::getCmdManagerCollection()->Execute(line.c_str()); }
  // Gives the path found, or "-" when the search fails. The last argument of FindFile is false
  // here, so a name is looked up in the folders and not taken as a path by itself.
  std::string find(const char* folder, const char* name, std::int32_t level, const char* ext = nullptr) {
    char result[CONFIG_PARAMS::kResultCapacity] = {};
    return config()->FindFile(result, folder, name, ext, level, false) ? result : "-";
  }

  TempDir root;
};

TEST_F(ConfigParamsTest, CommandAnswers) {
  ASSERT_TRUE(vels::addOptionGroup("Physics"));
  std::string dir = root.path();
  struct Case {
    std::string line;
    std::int32_t answer;
  };
  // The cases share one option registry and run in order, so later lines meet the options of
  // earlier ones: Speed must already be an integer when the quoted text reaches it. The answers
  // differ by command: a wrong number of arguments gives 1 for Dir and Background but 2 for Set
  // and SetEx, and an unknown command gives 2.
  const Case cases[] = {
      {"Dir Scenes " + dir, 0},
      {"dir Scenes " + dir + " 2", 0},
      {"Dir", 1},
      {"Dir Scenes", 1},
      {"Dir Scenes " + dir + " 1 extra", 1},
      {"Background 0", 0},
      {"Background", 1},
      {"Background 1 2", 1},
      {"Set", 0},
      {"Set Speed", 2},
      {"Set Speed 1 2", 2},
      {"Set Speed 12", 0},
      {"set Negative -3", 0},
      {"Set Music on", 0},
      {"Set Music OFF", 0},
      {"Set Word maybe", 1},
      {"Set Title \"two words\"", 0},
      {"Set Speed \"text\"", 0},  // an option of another type: nothing changes, still done
      {"Set Lone \"", 1},
      {"Set \"\" 5", 1},
      {"SetEx Physics Gravity 10", 0},
      {"SetEx NoSuchGroup Gravity 10", 1},
      {"SetEx Physics Gravity", 2},
      {"Fly away", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.answer) << c.line;

  std::int32_t value = 0;
  ASSERT_EQ(vels::getIntOption(nullptr, "Speed", &value), 1);
  EXPECT_EQ(value, 12);
  ASSERT_EQ(vels::getIntOption(nullptr, "Negative", &value), 1);
  EXPECT_EQ(value, -3);
  ASSERT_EQ(vels::getIntOption(nullptr, "Music", &value), 1);
  // Music was set to on and then to OFF, so 0 shows both that the later word won and that its case
  // does not matter.
  EXPECT_EQ(value, 0);
  ASSERT_EQ(vels::getIntOption("Physics", "Gravity", &value), 1);
  EXPECT_EQ(value, 10);
  char text[64];
  ASSERT_EQ(vels::getStringOption(nullptr, "Title", text, sizeof text), 1);
  EXPECT_STREQ(text, "two words");
  // The refused word leaves its new option without a written value.
  velsOPTION* word = vels::findOption(vels::defaultGroup(), "Word", false);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->type, vels::kInteger);
  EXPECT_TRUE(word->flags & vels::kNeverWritten);
  // An unclosed quote is refused before an option is made, unlike the unknown word above, which
  // leaves one behind.
  EXPECT_EQ(vels::findOption(vels::defaultGroup(), "Lone", false), nullptr);
}

// The form of the value decides the type of a new option: a bare on makes an integer of 1, quoted
// text makes a string with a fixed maximum length.
TEST_F(ConfigParamsTest, OnCreatesAnIntegerOptionOfOne) {
  EXPECT_EQ(run("Set Fresh on"), 0);
  velsOPTION* option = vels::findOption(vels::defaultGroup(), "Fresh", false);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->type, vels::kInteger);
  EXPECT_EQ(option->value.i, 1);
  EXPECT_EQ(run("Set Text \"quoted\""), 0);
  option = vels::findOption(vels::defaultGroup(), "Text", false);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->type, vels::kString);
  EXPECT_EQ(option->maxLength, gprj::_CONFIG_PARAMS_IMP::kSetStringLength);
}

// The table holds 50 folders, F0 to F49. The command and the direct call are both refused after
// that, and the size shows that neither changed the table.
TEST_F(ConfigParamsTest, TheFiftyFirstDirIsRefused) {
  for (int i = 0; i < 50; ++i) ASSERT_EQ(run("Dir F" + std::to_string(i) + " " + root.path()), 0) << i;
  EXPECT_EQ(run("Dir F50 " + root.path()), 1);
  EXPECT_FALSE(config()->AddFolder("F50", root.path().c_str(), 0));
  EXPECT_EQ(config()->Implementation()->Folders().size(), 50u);
}

// The -DEV switch is matched without regard to case and raises both flags. Background 0 lowers
// just the background flag, and the key sequence raises it again.
TEST_F(ConfigParamsTest, DeveloperModeSetsBothFlagsAndBackgroundClearsOne) {
  EXPECT_FALSE(config()->IsDevMode());
  EXPECT_EQ(config()->KeySequence(), nullptr);
  make("brakkon2 -DEV -ini " + root / "cfg");
  EXPECT_TRUE(config()->IsDevMode());
  EXPECT_TRUE(gprj::backgroundFlag());
  EXPECT_STREQ(config()->KeySequence(), "back");
  EXPECT_EQ(run("Background 0"), 0);
  EXPECT_TRUE(gprj::developerMode());
  EXPECT_FALSE(gprj::backgroundFlag());
  config()->Implementation()->onSequence("BACK");
  EXPECT_TRUE(gprj::backgroundFlag());
  // Another sequence neither sets nor clears: the flag is still up from the line before.
  config()->Implementation()->onSequence("forward");
  EXPECT_TRUE(gprj::backgroundFlag());
}

// A leading "./" in a Dir command is replaced by the configuration folder, so "./sub" becomes
// cfg/sub. Folder names match in either case, as CONF finds Conf.
TEST_F(ConfigParamsTest, FoldersRelativeToTheConfigurationFolder) {
  EXPECT_EQ(std::string(config()->GetIniFolder()), root / "cfg");
  root.write("cfg/sub/a.txt", "a");
  EXPECT_EQ(run("Dir Conf ./sub"), 0);
  EXPECT_EQ(std::string(config()->EnumFolder("CONF", 0, 0)), root / "cfg/sub");
  EXPECT_EQ(find("Conf", "a.txt", 0), root / "cfg/sub/a.txt");
}

TEST_F(ConfigParamsTest, WithoutAConfigurationFolderRelativeFoldersAreRefused) {
  make("brakkon2 -ini ./" + std::string(300, 'x'));  // cannot be named
  EXPECT_STREQ(config()->GetIniFolder(), "");
  // With an empty configuration folder, joining "./etc" to it would give an absolute path at the
  // root of the disk, so the command has to fail and add no entry.
  EXPECT_EQ(run("Dir Conf ./etc"), 1);  // never "/etc"
  EXPECT_EQ(config()->EnumFolder("Conf", 0, 0), nullptr);
}

// 99999999999 lies beyond the 32-bit range, so it is held at 2147483647 and its negative at
// -2147483648. The level of a Dir command is held the same way, which is why the folder is then
// listed under INT32_MAX.
TEST_F(ConfigParamsTest, NumbersSaturateInsteadOfOverflowing) {
  EXPECT_EQ(run("Set Big 99999999999"), 0);
  EXPECT_EQ(run("Set Small -99999999999"), 0);
  std::int32_t value = 0;
  vels::getIntOption(nullptr, "Big", &value);
  EXPECT_EQ(value, INT32_MAX);
  vels::getIntOption(nullptr, "Small", &value);
  EXPECT_EQ(value, INT32_MIN);
  EXPECT_EQ(run("Dir Data " + root.path() + " 99999999999"), 0);
  EXPECT_NE(config()->EnumFolder("Data", 0, INT32_MAX), nullptr);
}

// A Dir command needs a drive that owns the folder, so without the file system it is refused even
// though the folder exists. TearDown destroys the file system once more, which has to be harmless.
TEST_F(ConfigParamsTest, WithoutAFileSystemNoDriveOwnsADir) {
  fs::System::Destroy();
  EXPECT_EQ(run("Dir Scenes " + root.path()), 1);
  EXPECT_EQ(config()->EnumFolder("Scenes", 0, 0), nullptr);
}

TEST_F(ConfigParamsTest, FindFileSearchesTheHighestLevelFirstThenInTableOrder) {
  for (const char* f : {"low1/x.txt", "low1/only.txt", "low2/x.txt", "low2/y.txt", "high/x.txt", "high/z.dat"})
    root.write(f, "x");
  ASSERT_EQ(run("Dir Data " + root / "low1"), 0);
  ASSERT_EQ(run("Dir Data " + root / "low2"), 0);
  ASSERT_EQ(run("Dir Data " + root / "high" + " 1"), 0);
  ASSERT_EQ(run("Dir Other " + root / "low2"), 0);
  // The level is an upper bound for the search, which works downwards from it: 1 reaches high
  // first, 0 leaves it out and starts with low1, and 5 lies above every entry yet still finds
  // low2/y.txt at level 0.
  EXPECT_EQ(find("Data", "x.txt", 1), root / "high/x.txt");
  EXPECT_EQ(find("Data", "x.txt", 0), root / "low1/x.txt");
  EXPECT_EQ(find("data", "y.txt", 5), root / "low2/y.txt");
  // The extension argument replaces the one in the name, so z.txt is looked up as z.dat.
  EXPECT_EQ(find("Data", "z.txt", 1, "dat"), root / "high/z.dat");
  EXPECT_EQ(find("Data", "z.dat", 0), "-");
  EXPECT_EQ(find("Data", "missing", 1), "-");
  // No folder has a level of -1 or lower, so nothing is searched.
  EXPECT_EQ(find("Data", "x.txt", -1), "-");
  EXPECT_EQ(find("Other", "only.txt", 0), "-");
  // Without a file name the answer is the first folder in search order.
  EXPECT_EQ(find("Data", nullptr, 1), root / "high");
  // The index counts entries of the same name and level: low1 is 0, low2 is 1, and index 2 ends
  // the list because high has another level and Other another name.
  EXPECT_EQ(std::string(config()->EnumFolder("Data", 1, 0)), root / "low2");
  EXPECT_EQ(config()->EnumFolder("Data", 2, 0), nullptr);

  char result[CONFIG_PARAMS::kResultCapacity];
  std::string asIs = root / "low1/only.txt";
  // With the last argument true, a name that is already a path to a file is returned unchanged.
  EXPECT_TRUE(config()->FindFile(result, "Data", asIs.c_str(), nullptr, 0, true));
  EXPECT_EQ(std::string(result), asIs);
  EXPECT_FALSE(config()->FindFile(nullptr, "Data", "x.txt", nullptr, 0, false));
  EXPECT_FALSE(config()->FindFile(result, nullptr, "x.txt", nullptr, 0, false));
}

// Scripts come from a driver of the test's own at the root of the tree.
class RunScriptTest : public ConfigParamsTest {
 protected:
  // The base has to run first, as it creates the file system whose mount table is used here. The
  // driver is handed to the table; the raw pointer stays so that tests can fill in files and make
  // reads fail.
  void SetUp() override {
    ConfigParamsTest::SetUp();
    driver = new FakeDriver("mem", nullptr);
    ASSERT_TRUE(fs::async::MountTable::get()->mount(cstl::RefPtr<fs::async::Driver>(driver), "/"));
  }
  FakeDriver* driver = nullptr;
};

TEST_F(RunScriptTest, CommentsBlankAndIndentedLines) {
  // Covers the line forms together: a carriage return and leading blanks are stripped, quotes are
  // kept, and the last line runs although no newline ends it.
  driver->files["config.orn"] =
      "# a comment\n"
      "\n"
      "   \t \n"
      "Set First 1\r\n"
      "\t  Set Second 2\n"
      "   # an indented comment\n"
      "Set Third \"3\"";
  CommandRecorder recorder;
  EXPECT_TRUE(config()->RunScript("/config.orn"));
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"Set First 1", "Set Second 2", "Set Third \"3\""}));
  std::int32_t second = 0;
  EXPECT_EQ(vels::getIntOption(nullptr, "Second", &second), 1);
  EXPECT_EQ(second, 2);
}

TEST_F(RunScriptTest, AnOverlongLineIsSkippedNeverCut) {
  std::string longLine = "Set Long " + std::string(300, '7');
  // The tail looks like a command but belongs to the same line. It must not run, so skipping has
  // to last until the newline, however long the line is.
  std::string huge = "Set Huge " + std::string(20000, '8') + " Set Tail 1";
  driver->files["s.orn"] = "Set Before 1\n" + longLine + "\n" + huge + "\nSet After 1\n";
  CommandRecorder recorder;
  EXPECT_TRUE(config()->RunScript("/s.orn"));
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"Set Before 1", "Set After 1"}));
  // "Set Edge " has 9 characters, so 250 digits bring the line to 259, the longest shown to run.
  // The skipped Set Long line has 309.
  std::string exact = "Set Edge " + std::string(259 - 9, '1');
  driver->files["edge.orn"] = exact + "\n";
  recorder.lines.clear();
  EXPECT_TRUE(config()->RunScript("/edge.orn"));
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{exact}));
}

TEST_F(RunScriptTest, MissingAndEmptyScriptsRunNothingAndSucceed) {
  driver->files["empty.orn"] = "";
  CommandRecorder recorder;
  // A script that is not there counts as success, since having none is allowed; only a read that
  // breaks off, as in the next test, is a failure.
  EXPECT_TRUE(config()->RunScript("/missing.orn"));
  EXPECT_TRUE(config()->RunScript("/empty.orn"));
  EXPECT_TRUE(recorder.lines.empty());
  EXPECT_EQ(driver->openFileCount(), 0);
}

TEST_F(RunScriptTest, AFailedReadRunsNothingAndFails) {
  driver->files["broken.orn"] = "Set Broken 1\n";
  driver->failReads = true;
  CommandRecorder recorder;
  EXPECT_FALSE(config()->RunScript("/broken.orn"));
  EXPECT_TRUE(recorder.lines.empty());
  // The file has to be closed on the failing path as well.
  EXPECT_EQ(driver->openFileCount(), 0);
}

// Without the file system the answer is false, unlike the case of a script missing from a mounted
// tree.
TEST_F(RunScriptTest, WithoutATreeNothingRuns) {
  fs::System::Destroy();
  EXPECT_FALSE(config()->RunScript("/config.orn"));
}

// A stand-in application whose program folder the prefixes resolve into.
struct ProgramFolder : vel::APPLICATION_BASE {
  // programFolder_ points into text, so the string must not change while the application lives.
  // The destructor clears the pointer before text goes and the base destructor runs.
  explicit ProgramFolder(std::string folder) : text(std::move(folder)) { programFolder_ = text.data(); }
  ~ProgramFolder() override { programFolder_ = nullptr; }
  std::string text;
};

TEST(PathPrefixTest, AppAndHostPrefixes) {
  char out[vel::path::kMaxPath];
  ASSERT_TRUE(gprj::resolvePathPrefix("HOST:shot.bmp", out));
  EXPECT_STREQ(out, "./shot.bmp");
  ASSERT_TRUE(gprj::resolvePathPrefix("data/plain.txt", out));
  EXPECT_STREQ(out, "data/plain.txt");
  ASSERT_TRUE(gprj::resolvePathPrefix("APP:x.txt", out));
  EXPECT_STREQ(out, "./x.txt");  // no application: the program folder is "."
  EXPECT_STREQ(gprj::skipPathPrefix(gprj::kPrefixApp, "APP:a/b"), "a/b");
  EXPECT_STREQ(gprj::skipPathPrefix(gprj::kPrefixHost, "HOST:c"), "c");
  // A prefix that does not match gives null, and so does an index outside the known prefixes, such
  // as 2.
  EXPECT_EQ(gprj::skipPathPrefix(gprj::kPrefixHost, "APP:c"), nullptr);
  EXPECT_EQ(gprj::skipPathPrefix(2, "APP:c"), nullptr);
  EXPECT_FALSE(gprj::resolvePathPrefix(("APP:" + std::string(300, 'n')).c_str(), out));

  TempDir dir;
  // From here on an application exists, so APP: leads into the temporary folder and no longer to
  // ".".
  ProgramFolder app(dir.path());
  ASSERT_TRUE(gprj::resolvePathPrefix("APP:shots/a.bmp", out));
  EXPECT_EQ(std::string(out), dir / "shots/a.bmp");
  fs::stream::CrtFileStream* file = gprj::openPrefixedFile("APP:made.txt", fs::stream::CrtFileStream::kModeWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->write("abc", 3), 3u);
  // The caller owns the stream. Deleting it closes the file, so the text is on disk before it is
  // read back.
  delete file;
  EXPECT_EQ(dir.read("made.txt"), "abc");
  EXPECT_EQ(gprj::openPrefixedFile("APP:no/such/folder/x", fs::stream::CrtFileStream::kModeRead), nullptr);
}

TEST(ReceiverOwnerTest, TheImplementationDeletesTheLoadersReceivers) {
  ASSERT_TRUE(ornp::createCmdManagerCollection());
  static int deleted = 0;
  struct Receiver : ornp::HDL_CMD_MANAGER {
    Receiver() : HDL_CMD_MANAGER(600, ornp::getCmdManagerCollection()) {}
    ~Receiver() override { ++deleted; }
  };
  // The receivers are built in blocks from mem::allocate and not with plain new, because the
  // implementation and not this test releases them.
  auto make = [] {
    void* block = mem::allocate(sizeof(Receiver), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16);
    return new (block) Receiver();
  };
  {
    vel::COMMAND_LINE commandLine("brakkon2 -ini /nonexistent/cfg");
    gprj::_CONFIG_PARAMS_IMP imp(&commandLine, nullptr);
    imp.AdoptReceivers(make(), make());
    // Adopting a new pair deletes both old receivers, even where the new one is null, so the count
    // is 2 here. The third goes with imp at the end of the block, before the collection it
    // registered with is destroyed.
    imp.AdoptReceivers(make(), nullptr);  // the replaced ones go at once
    EXPECT_EQ(deleted, 2);
  }
  EXPECT_EQ(deleted, 3);
  ornp::destroyCmdManagerCollection();
}

}  // namespace
