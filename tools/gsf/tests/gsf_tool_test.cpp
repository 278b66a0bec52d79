// The gsf tool as a user runs it: exit codes, messages and the files it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "fs/tests/temp_dir.h"

namespace {

struct ToolRun {
  int code;
  std::string output;
};

ToolRun gsf(const std::string& arguments) {
  std::string command = std::string(GSF_TOOL) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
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
    dir.write("dialog.gsf", ".Setup\nInt a = 1\n.End\n.Dialog D\nwhatever\n.End\n");
  }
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
  EXPECT_NE(lenient.output.find("lenient.gsf(2): E00"), std::string::npos) << lenient.output;
  ToolRun missing = gsf("check " + at("none.gsf"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.output.find("Can't open"), std::string::npos) << missing.output;
}

TEST_F(GsfTool, RewriteWritesTheDocumentBack) {
  ToolRun run = gsf("rewrite " + at("car.gsf") + " " + at("out.gsf"));
  ASSERT_EQ(run.code, 0) << run.output;
  std::string written = dir.read("out.gsf");
  EXPECT_NE(written.find(".Setup Car\r\nInt   gears      = 5\r\nText  name       = \"fast\"\r\n"), std::string::npos)
      << written;
  ToolRun again = gsf("rewrite " + at("out.gsf") + " " + at("again.gsf"));
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(dir.read("again.gsf"), written);
}

TEST_F(GsfTool, RewriteRefusesWhatItWouldDrop) {
  dir.write("out.gsf", "old");
  for (const char* source : {"dialog.gsf", "bad.gsf", "lenient.gsf"}) {
    ToolRun run = gsf(std::string("rewrite ") + at(source) + " " + at("out.gsf"));
    EXPECT_EQ(run.code, 1) << source << run.output;
    EXPECT_EQ(dir.read("out.gsf"), "old") << source;
  }
  EXPECT_NE(gsf("rewrite " + at("dialog.gsf") + " " + at("out.gsf")).output.find("cannot read; not rewritten"),
            std::string::npos);
}

TEST_F(GsfTool, WrongArgumentsShowTheUsage) {
  for (const char* arguments : {"", "check", "rewrite a", "convert a b"}) {
    ToolRun run = gsf(arguments);
    EXPECT_EQ(run.code, 2) << arguments;
    EXPECT_NE(run.output.find("usage: gsf check FILE..."), std::string::npos) << run.output;
  }
  EXPECT_EQ(gsf("--help").code, 0);
}

}  // namespace
