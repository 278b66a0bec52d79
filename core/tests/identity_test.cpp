/*
 * Checks what the process reports about itself against outside sources: shell tools for the host,
 * user, executable path and build id, and the C library's own record for the arguments.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/sys/identity.h"
#include "core/vel/process_arguments.h"

namespace {

// Returns the command's output without trailing line feeds and blanks, or an empty string when
// popen fails.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
    pclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(IdentityTest, MatchesTheSystemsOwnTools) {
  EXPECT_EQ(sys::getComputerName(), run("hostname"));
  EXPECT_EQ(sys::getUserName(), run("id -un"));
  // The pid is spelled out because /proc/self would name readlink itself.
  EXPECT_EQ(sys::getModulePath(), run("readlink -f /proc/" + std::to_string(getpid()) + "/exe"));
  std::string readelf = run(std::string("readelf -n '") + sys::getModulePath() +
                            "' | sed -n 's/.*Build ID: *\\([0-9a-f]*\\).*/\\1/p'");
  EXPECT_EQ(sys::getBuildId(), "gnu:" + readelf);
  EXPECT_STREQ(sys::getPlatformName(), "linux");
  EXPECT_EQ(sys::getComputerName(), sys::getComputerName());
}

TEST(ProcessArgumentsTest, StoreHoldsArgvAsReceived) {
  ASSERT_GE(vel::getArgCount(), 1u);
  EXPECT_EQ(std::string(vel::getArg(0)), std::string(program_invocation_name));
  // One past the last argument gives null, as argv[argc] does.
  EXPECT_EQ(vel::getArg(vel::getArgCount()), nullptr);
  std::string text = vel::getCommandLineText();
  EXPECT_EQ(text.rfind(vel::getArg(0), 0), 0u);
}

}  // namespace
