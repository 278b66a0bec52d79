#include "app/game/gprj/config_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/vel/command_line.h"

namespace {

class ConfigFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
    // name only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "velconfig-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    keep("XDG_CONFIG_HOME", &xdg);
    keep("HOME", &home);
  }
  void TearDown() override {
    restore("XDG_CONFIG_HOME", xdg);
    restore("HOME", home);
    std::filesystem::remove_all(dir);
  }
  // The '=' in front tells a variable that is set but empty ("=") from one that is not set ("").
  // restore() skips that character, or unsets the variable.
  static void keep(const char* name, std::string* out) {
    const char* v = std::getenv(name);
    *out = v ? std::string(1, '=') + v : "";
  }
  static void restore(const char* name, const std::string& saved) {
    if (saved.empty())
      unsetenv(name);
    else
      setenv(name, saved.c_str() + 1, 1);
  }
  std::string resolve(const char* line, const char* program = "/opt/brakkon") {
    vel::COMMAND_LINE commandLine(line);
    char out[PATH_MAX];
    return gprj::resolveConfigFolder(&commandLine, program, out, sizeof out) ? out : "<none>";
  }

  std::string dir, xdg, home;
};

TEST_F(ConfigFolderTest, IniNamesTheFolder) {
  EXPECT_EQ(resolve("game -ini /srv/cfg"), "/srv/cfg");
  // A leading "./" stands for the program folder; without one, as in the next case, it stays, and
  // the backslash becomes a slash.
  EXPECT_EQ(resolve("game -ini ./cfg"), "/opt/brakkon/cfg");
  EXPECT_EQ(resolve("game -ini .\\cfg", nullptr), "./cfg");
  EXPECT_EQ(resolve("game -ini \"/with space\""), "/with space");
}

TEST_F(ConfigFolderTest, TheDefaultFolderIsMadePrivate) {
  setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
  EXPECT_EQ(resolve("game"), dir + "/xdg/brakkon2");
  struct stat st;
  ASSERT_EQ(stat((dir + "/xdg/brakkon2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A relative XDG_CONFIG_HOME is passed over in favour of .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", dir.c_str(), 1);
  EXPECT_EQ(resolve("game"), dir + "/.config/brakkon2");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/.config/brakkon2"));

  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(resolve("game"), "<none>");
}

TEST_F(ConfigFolderTest, OnlyAFolderThatExistsIsUsable) {
  {
    std::FILE* f = std::fopen((dir + "/plain").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  struct Case {
    std::string folder;
    bool usable;
    int error;
  } cases[] = {{dir, true, 0}, {dir + "/missing", false, ENOENT}, {dir + "/plain", false, ENOTDIR}, {"", false, ENOENT}};
  for (const Case& c : cases) {
    // Cleared so that the error of the case before cannot satisfy this one.
    errno = 0;
    EXPECT_EQ(gprj::isUsableConfigFolder(c.folder.c_str()), c.usable) << c.folder;
    if (!c.usable) {
      EXPECT_EQ(errno, c.error) << c.folder;
    }
  }
}

TEST_F(ConfigFolderTest, ANameThatDoesNotFitIsRefused) {
  vel::COMMAND_LINE commandLine("game -ini /a/long/folder");
  // The folder needs 15 bytes with its terminator and out has 8. The "x" shows that a refusal also
  // empties the buffer.
  char out[8] = "x";
  EXPECT_FALSE(gprj::resolveConfigFolder(&commandLine, nullptr, out, sizeof out));
  EXPECT_STREQ(out, "");
  setenv("XDG_CONFIG_HOME", "/", 1);
  std::filesystem::create_directories(dir + "/file");
  setenv("XDG_CONFIG_HOME", (dir + "/file").c_str(), 1);
  std::filesystem::remove(dir + "/file");
  {
    std::FILE* f = std::fopen((dir + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // A regular file now stands where the parent folder should be, so the default folder cannot be
  // made below it.
  EXPECT_EQ(resolve("game"), "<none>");
}

}  // namespace
