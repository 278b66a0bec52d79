// The gsf tool as a user runs it: exit codes, messages and the files it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "fs/tests/temp_dir.h"

namespace {

// code is the exit status, or -1 when the pipe could not be opened or the command did not exit
// normally; output mixes stdout and stderr.
struct ToolRun {
  int code;
  std::string output;
};

// Without a display: "edit" never waits for a user here.
ToolRun gsf(const std::string& arguments) {
  // The shell splits the arguments as they stand, so a test quotes its paths with at(). The
  // display variables are removed for the child alone.
  std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY GDK_BACKEND=x11 " + std::string(GSF_TOOL) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // The output was read to its end first, so the tool cannot block on a full pipe while pclose
  // waits. pclose gives a wait status, from which WEXITSTATUS takes the exit code.
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

const char kCar[] = ".Setup Car\nInt gears = 5\nText name = \"fast\"\n.End\n.Text T\nnotes\n.End\n";

class GsfTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("car.gsf", kCar);
    dir.write("bad.gsf", ".Setup\n\nLong speed = 1\n.End\n");
    dir.write("lenient.gsf", ".Setup\nBool on = z\n.End\n");
    dir.write("dialog.gsf", ".Setup\nInt a = 1\n.End\n.Dialog D\nTitle \"A\"\nEditInt a {\n Spin 0 9\n}\n.End\n");
    dir.write("baddialog.gsf", ".Setup\nInt a = 1\n.End\n.Dialog D\nwhatever\n.End\n");
  }
  // Single quotes keep a path with spaces one argument; the path must hold no single quote of its
  // own.
  std::string at(const char* name) const { return "'" + (dir / name) + "'"; }

  TempDir dir;
};

TEST_F(GsfTool, CheckPrintsTheNumberedMessagesAndFailsOnAnError) {
  ToolRun good = gsf("check " + at("car.gsf"));
  EXPECT_EQ(good.code, 0) << good.output;
  EXPECT_EQ(good.output, "");
  ToolRun bad = gsf("check " + at("car.gsf") + " " + at("bad.gsf"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.output.find("bad.gsf(3): E0410 Undefined variable type: Long"), std::string::npos) << bad.output;
  // A value the reader reported but still read counts as an error too.
  ToolRun lenient = gsf("check " + at("lenient.gsf"));
  EXPECT_EQ(lenient.code, 1) << lenient.output;
  // The match stops after E00, so the rest of the code and the wording may change without breaking
  // this test.
  EXPECT_NE(lenient.output.find("lenient.gsf(2): E00"), std::string::npos) << lenient.output;
  ToolRun missing = gsf("check " + at("none.gsf"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.output.find("Can't open"), std::string::npos) << missing.output;
}

TEST_F(GsfTool, RewriteWritesTheDocumentBack) {
  ToolRun run = gsf("rewrite " + at("car.gsf") + " " + at("out.gsf"));
  ASSERT_EQ(run.code, 0) << run.output;
  std::string written = dir.read("out.gsf");
  // The \n of the input becomes \r\n. Types are padded to 6 columns and names to 11: Int takes
  // three spaces and Text two, gears takes six and name seven.
  EXPECT_NE(written.find(".Setup Car\r\nInt   gears      = 5\r\nText  name       = \"fast\"\r\n"), std::string::npos)
      << written;
  // A second pass over the tool's own output must give the same bytes, so rewriting settles after
  // one run.
  ToolRun again = gsf("rewrite " + at("out.gsf") + " " + at("again.gsf"));
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(dir.read("again.gsf"), written);
}

TEST_F(GsfTool, RewriteWritesDialogSectionsBack) {
  ToolRun run = gsf("rewrite " + at("dialog.gsf") + " " + at("out.gsf"));
  ASSERT_EQ(run.code, 0) << run.output;
  std::string written = dir.read("out.gsf");
  EXPECT_NE(written.find(".Dialog D\r\nTitle \"A\"\r\nEditInt a {\r\n   Spin 0 9\r\n}\r\n"), std::string::npos)
      << written;
  ASSERT_EQ(gsf("rewrite " + at("out.gsf") + " " + at("again.gsf")).code, 0);
  EXPECT_EQ(dir.read("again.gsf"), written);
}

TEST_F(GsfTool, RewriteRefusesWhatItWouldDrop) {
  // Known old contents make it visible below when a refused rewrite has touched its target.
  dir.write("out.gsf", "old");
  for (const char* source : {"baddialog.gsf", "bad.gsf", "lenient.gsf"}) {
    ToolRun run = gsf(std::string("rewrite ") + at(source) + " " + at("out.gsf"));
    EXPECT_EQ(run.code, 1) << source << run.output;
    EXPECT_EQ(dir.read("out.gsf"), "old") << source;
  }
  ToolRun bad = gsf("rewrite " + at("baddialog.gsf") + " " + at("out.gsf"));
  EXPECT_NE(bad.output.find("baddialog.gsf(5): E0424 Variable name expected"), std::string::npos) << bad.output;
}

TEST_F(GsfTool, EditRefusesWhatItCannotShow) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  // The last case names a valid dialog, so it gets as far as the window and fails because gsf()
  // removed the display.
  for (const Case& c : {Case{"edit " + at("none.gsf"), "Can't open"},
                        Case{"edit " + at("car.gsf"), "No dialog section in"},
                        Case{"edit " + at("dialog.gsf") + " E", "No dialog section \"E\" in"},
                        Case{"edit " + at("dialog.gsf"), "no display for the window"}}) {
    ToolRun run = gsf("-D X " + c.arguments);
    EXPECT_EQ(run.code, 1) << c.arguments << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << run.output;
  }
}

TEST_F(GsfTool, RefsLoadsTheReferencedFilesThroughTheSourceFolders) {
  // The unnamed header refers to e.gsf, which lies in lib and is reached through --source. The
  // header Other includes o.gsf, which stands beside main.gsf and needs no source folder.
  dir.write("main.gsf", ".Header\nRef \"e\", \"e.gsf:Engine\"\n.End\n.Header Other\nInclude \"./o.gsf:\"\n.End\n");
  dir.write("lib/e.gsf", ".Setup Engine\nInt P = 1\n.End\n");
  dir.write("o.gsf", ".Setup\n.End\n");
  ToolRun run = gsf("--source " + at("lib") + " refs " + at("main.gsf"));
  ASSERT_EQ(run.code, 0) << run.output;
  // The comparison is exact: the referenced file comes before the one that refers to it, and o.gsf
  // is absent because the header Other was not asked for.
  EXPECT_EQ(run.output, (dir / "lib/e.gsf") + "\n" + (dir / "main.gsf") + "\n");
  ToolRun other = gsf("refs " + at("main.gsf") + " Other");
  ASSERT_EQ(other.code, 0) << other.output;
  EXPECT_NE(other.output.find(dir / "o.gsf"), std::string::npos) << other.output;
  ToolRun missing = gsf("refs " + at("main.gsf"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.output.find("Can't find file e.gsf referenced from " + (dir / "main.gsf") + "(2)"),
            std::string::npos)
      << missing.output;
}

TEST_F(GsfTool, RefsStopsACycleWithTheNestingMessage) {
  // Each file refers to the other, so loading would go on without end; the limit of 50 turns that
  // into exit code 1.
  dir.write("a.gsf", ".Header\nRef \"b\", \"./b.gsf:\"\n.End\n");
  dir.write("b.gsf", ".Header\nRef \"a\", \"./a.gsf:\"\n.End\n");
  ToolRun run = gsf("refs " + at("a.gsf"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find("Too may nested references (max 50). Possible recursive references found"),
            std::string::npos)
      << run.output;
}

TEST_F(GsfTool, ItemsPrintsOneLinePerItem) {
  dir.write("main.gsf", ".Header\nRef \"e\", \"./e.gsf:Engine\", \"car.sbf\"\nRef \"e\", \"./e.gsf:Engine\", \"car.sbf\"\n"
                        "Ref \"u\", \"./e.gsf:Engine\" deepnoshare 5\n.End\n");
  dir.write("e.gsf", ".Setup Engine\nInt P = 1\n.End\n");
  ToolRun run = gsf("items " + at("main.gsf"));
  ASSERT_EQ(run.code, 0) << run.output;
  std::string engine = dir / "e.gsf";
  // The first two references agree in file, section and output and share item 1, yet refs lists it
  // once for each of them. The deepnoshare reference gets item 2, with its number 5 as the id.
  EXPECT_EQ(run.output, "0 name=\"\" section=\"\" source=\"\" output=\"\" id=0 state=0 refs=1,1,2\n"
                        "1 name=\"e\" section=\"Engine\" source=\"" + engine + "\" output=\"car.sbf\" id=0 state=2 refs=\n"
                        "2 name=\"u\" section=\"Engine\" source=\"" + engine + "\" output=\"\" id=5 state=2 refs=\n");

  dir.write("bad.gsf", ".Header\nRef \"e\", \"./e.gsf:Engine\", \"one.sbf\"\nRef \"e\", \"./e.gsf:Engine\", \"two.sbf\"\n.End\n");
  // One section with two output names is a conflict, and the message gives the first name,
  // one.sbf.
  ToolRun bad = gsf("items " + at("bad.gsf"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.output.find("Item " + engine + ":Engine already saved to different file one.sbf"), std::string::npos)
      << bad.output;
}

TEST_F(GsfTool, SettingsReachEveryFileRead) {
  dir.write("inc/defs.h", "#define GEARS 6\n");
  // An unknown type is an error: each line is there only without its setting.
  dir.write("set.gsf", "#include \"defs.h\"\n.Setup\nInt Gears = GEARS\n#ifndef __PSP__\nLong a = 1\n#endif\n"
                       "#ifndef FAST\nLong b = 1\n#endif\n.End\n");
  ToolRun run = gsf("-I " + at("inc") + " -D FAST check --platform PSP_GCC " + at("set.gsf"));
  EXPECT_EQ(run.code, 0) << run.output;
  for (const char* missing : {"-D FAST", "--platform PSP_GCC"}) {
    // Picks the setting that stays: without -D FAST the line Long b remains, without the platform
    // Long a does, so either call must exit with 1.
    std::string settings = std::string(missing) == "-D FAST" ? "--platform PSP_GCC" : "-D FAST";
    ToolRun without = gsf("-I " + at("inc") + " " + settings + " check " + at("set.gsf"));
    EXPECT_EQ(without.code, 1) << missing << without.output;
  }
  EXPECT_EQ(gsf("-D FAST --platform PSP_GCC check " + at("set.gsf")).code, 1);
  ToolRun unknown = gsf("--platform AMIGA check " + at("set.gsf"));
  // An unknown platform counts as a wrong argument, hence 2 and not the 1 of a file that fails.
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.output.find("unknown platform AMIGA"), std::string::npos) << unknown.output;
}

TEST_F(GsfTool, WrongArgumentsShowTheUsage) {
  for (const char* arguments :
       {"", "check", "rewrite a", "convert a b", "refs", "refs a b c", "items", "-I", "edit", "edit a b c"}) {
    ToolRun run = gsf(arguments);
    EXPECT_EQ(run.code, 2) << arguments;
    EXPECT_NE(run.output.find("usage: gsf check FILE..."), std::string::npos) << run.output;
  }
  EXPECT_EQ(gsf("--help").code, 0);
}

}  // namespace
