/*
 * Tests running an outside dialog program that lets the user choose display options. The current
 * options and display modes go to it as arguments, and the lines of the form name=value that it
 * prints are written back to the option registry if it exits with 0. The tests write small shell
 * scripts into a temporary folder to play the dialog, so they need a POSIX shell. The last test
 * covers a quit request that arrives while the dialog is still running.
 */
#include "gfx/system/display_offer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/vels/options.h"
#include "gfx/system/display_options.h"
#include "platform/window/window.h"

namespace gfx::system {
namespace {

// Answers -99 when the option cannot be read. It cannot be -1, because -1 is a real value that one
// test expects for ShowShift.
std::int32_t option(const char* name) {
  std::int32_t value = -99;
  return vels::getIntOption(kDisplayOptionGroup, name, &value) ? value : -99;
}

// A stand-in for the dialog program: it keeps its arguments and answers a
// fixed text with a fixed exit code.
class DisplayProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "veldisplay-XXXXXX").string();
    // mkdtemp() replaces the X characters in place, which is why it gets the string's own writable
    // buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ASSERT_TRUE(vels::createRegistry());
  }
  void TearDown() override {
    vels::destroyRegistry();
    std::filesystem::remove_all(folder_);
  }

  // The script stores its arguments one to a line, prints the answer and exits with the code. The
  // answer is printf's format, so the two characters \n in it become a line break, and a percent
  // sign or single quote would need escaping.
  std::string program(const std::string& answer, int code) {
    std::string path = folder_ + "/dialog";
    // The stream is a temporary that closes at the end of this statement; a script still open for
    // writing could be refused when run.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << folder_ << "/args'\nprintf '"
                        << answer << "'\nexit " << code << "\n";
    chmod(path.c_str(), 0700);
    return path;
  }
  std::string args() const {
    std::ifstream in(folder_ + "/args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string folder_;
};

TEST_F(DisplayProgramTest, HandsOverTheOptionsAndModesAndWritesOnlyKnownWholeAnswers) {
  vels::addOptionGroup(kDisplayOptionGroup);
  vels::addIntOption(kDisplayOptionGroup, "XResolution");
  vels::writeIntOption(kDisplayOptionGroup, "XResolution", 1024);
  RenderSystemParams params;
  params.addDisplayMode(1600, 900);
  std::string path = program(
      "XResolution=1600\\nYResolution=900\\nBPP=32x\\nWindowMode=1\\nPath=7\\nnoise\\nShowShift=-1\\n", 0);
  ASSERT_TRUE(runDisplayProgram(path.c_str(), params));
  // The program sees the old 1024, since its own answer of 1600 is stored after it ends.
  // YResolution and the others had no value yet and are not passed.
  EXPECT_EQ(args(), "-option\nXResolution=1024\n-mode\n1600x900\n");
  EXPECT_EQ(option("XResolution"), 1600);
  EXPECT_EQ(option("YResolution"), 900);
  EXPECT_EQ(option("WindowMode"), 1);
  EXPECT_EQ(option("ShowShift"), -1);
  // "32x" is not a number, "Path" no option of the group.
  velsOPTION* bits = vels::findOption(vels::findOptionGroup(kDisplayOptionGroup), "BPP", false);
  ASSERT_NE(bits, nullptr);
  EXPECT_NE(bits->flags & vels::kNeverWritten, 0);
  EXPECT_EQ(vels::findOption(vels::findOptionGroup(kDisplayOptionGroup), "Path", false), nullptr);
}

TEST_F(DisplayProgramTest, ACancelOrAMissingProgramWritesNothing) {
  RenderSystemParams params;
  // The answer is well formed, so it is the exit code 1 alone that keeps it from being stored.
  EXPECT_FALSE(runDisplayProgram(program("XResolution=1600\\n", 1).c_str(), params));
  EXPECT_FALSE(runDisplayProgram((folder_ + "/none").c_str(), params));
  EXPECT_EQ(option("XResolution"), -99);
}

// A stand-in that asks the game to quit, as Ctrl+C in the terminal does, and
// would then hold its dialog up for half a minute.
TEST_F(DisplayProgramTest, AQuitWhileTheDialogIsUpEndsItAndStaysQueuedForTheGame) {
  // Must be set before initVideo(), which would otherwise look for a real display.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_TRUE(platform::window::initVideo()) << platform::window::errorText();
  std::string path = folder_ + "/dialog";
  // The script sends an interrupt to its parent, this test process. With exec the sleep takes over
  // the shell's process, so ending the child ends the sleep too.
  std::ofstream(path) << "#!/bin/sh\nkill -INT $PPID\nexec sleep 30\n";
  chmod(path.c_str(), 0700);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(runDisplayProgram(path.c_str(), RenderSystemParams{}));
  // Ten seconds is far below the script's thirty, so passing means that the dialog was ended and
  // not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  bool closing = false;
  // Reads the queue to its end: the call must notice the quit without taking the close message
  // away from the game.
  platform::window::Message m{};
  while (platform::window::peekMessage(&m)) closing |= m.message == platform::window::WM_CLOSE;
  EXPECT_TRUE(closing);
  platform::window::shutdownVideo();
}

}  // namespace
}  // namespace gfx::system
