// The spline tool as a user runs it: exit codes, messages and the files it writes.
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

// Runs the tool through the shell with stderr folded into the output, so that error messages can
// be searched as well. The arguments reach the shell as they are, which is why paths have to come
// quoted from at().
ToolRun spline(const std::string& arguments) {
  std::string command = std::string(SPLINE_TOOL) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  int status = pclose(pipe);
  // A child that did not exit normally gives -1, which matches none of the codes 0, 1 and 2
  // expected below.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Two blocks of four points share the point 2.125 -3.500, which makes three keys. The middle key
// takes 1.500 -3.000 and 3.000 -4.000 as its neighbours, as the print test expects.
const char kText[] =
    "2\r\n\r\n0.000   1.000\r\n0.500   2.250\r\n"
    "1.500   -3.000\r\n2.125   -3.500\r\n\r\n2.125   -3.500\r\n3.000   -4.000\r\n"
    "4.000   0.500\r\n5.000   0.333\r\n\r\n1\r\n2\r\n";

class SplineTool : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("a.spl", kText); }
  std::string at(const char* name) const { return "'" + (dir / name) + "'"; }
  TempDir dir;
};

TEST_F(SplineTool, ConvertsTextToTaggedAndBack) {
  ASSERT_EQ(spline("convert " + at("a.spl") + " " + at("a.bspl")).code, 0);
  ASSERT_EQ(spline("convert " + at("a.bspl") + " " + at("b.spl")).code, 0);
  EXPECT_EQ(dir.read("b.spl"), kText);
}

TEST_F(SplineTool, PrintsTheKeys) {
  ToolRun r = spline("print " + at("a.spl"));
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("kind 0x421 before 1 after 2 keys 3"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("1: segment 0 0.000000 2.125000 -3.500000 1.500000 -3.000000 3.000000 -4.000000"),
            std::string::npos)
      << r.output;
}

TEST_F(SplineTool, RendersAPictureOfTheAskedSize) {
  ASSERT_EQ(spline("render " + at("a.spl") + " " + at("a.png") + " --size 200x120").code, 0);
  std::string png = dir.read("a.png");
  // The height is read from bytes 20 to 23, so the file must reach past them.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // PNG stores numbers with the high byte first: the 8-byte signature and the chunk's length and
  // type put the width at 16 and the height at 20. The casts keep bytes above 127 from turning
  // negative.
  auto word = [&](std::size_t at) {
    return (unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 | (unsigned char)png[at + 2] << 8 |
           (unsigned char)png[at + 3];
  };
  EXPECT_EQ(word(16), 200);
  EXPECT_EQ(word(20), 120);
}

TEST_F(SplineTool, RefusesWhatItCannotRead) {
  dir.write("bad.bspl", "not a spline");
  // The length is given because the bytes contain zeros, at the first of which a plain literal
  // would end.
  dir.write("c.bin", std::string("\0\1\0\1\0\1\0\5\0\6", 10));
  struct Case {
    std::string arguments;
    int code;
    const char* message;
  } cases[] = {
      {"convert " + at("bad.bspl") + " " + at("x.spl"), 1, "Can't load spline"},
      {"print " + at("c.bin"), 1, "Unknown spline format"},
      {"print " + at("c.bin") + " --bytes", 0, "kind 0x511"},
      {"convert " + at("a.spl") + " " + at("x.bin") + " --bytes", 1, "Can't save spline"},
      {"render " + at("a.spl") + " " + at("x.png") + " --size 0x10", 2, "usage"},
      {"render " + at("a.spl") + " " + at("x.png") + " --size 9999999999x10", 2, "usage"},
      {"frobnicate " + at("a.spl"), 2, "usage"},
      {"convert " + at("a.spl"), 2, "usage"},
  };
  for (const Case& c : cases) {
    ToolRun r = spline(c.arguments);
    EXPECT_EQ(r.code, c.code) << c.arguments << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
  }
  // A refused conversion must not leave an output file behind.
  EXPECT_FALSE(dir.exists("x.spl"));
  EXPECT_FALSE(dir.exists("x.bin"));
}

}  // namespace
