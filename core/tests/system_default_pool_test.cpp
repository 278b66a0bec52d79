/*
 * Checks what the default memory pool reports when a process exits. Such output appears only as a
 * process ends, so each test runs a helper program through the shell with its own arguments and
 * compares the captured text. The last word of the arguments picks what the helper does; the
 * options before it pick the pools placed around the default one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

// Returns what the command wrote to its standard output. Error output is included only if the
// command redirects it, as child() does.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
    pclose(f);
  }
  return out;
}

// Its reports reach the log sink, which writes to standard error while no tracer is registered.
std::string child(const std::string& args) { return run(std::string(MEM_EXIT_CHILD) + " " + args + " 2>&1"); }

const std::string kBanner = "\n---- ---- ----\nsystem default pool will not released - resources leak in program\n\n";
const std::string kNoSupport = "Pool {sys-veldefault} of class {mem::pools::DLMallocPool} has no support for leaks "
                               "detection\n";

TEST(DefaultPoolExitTest, NothingIsPrintedWithoutOutstandingReferences) { EXPECT_EQ(child("none"), ""); }

TEST(DefaultPoolExitTest, AnOutstandingReferenceListsTheChain) { EXPECT_EQ(child("hold"), kBanner + kNoSupport); }

TEST(DefaultPoolExitTest, DebuggingTheDefaultPoolReportsItAtExit) {
  EXPECT_EQ(child("-md none"), "No memory leaks found in pool 'sys-veldefault-debug'\n");
  EXPECT_EQ(child("-mdsys none"), "No memory leaks found in pool 'sys-veldefault-debug'\n");
  EXPECT_EQ(child("-mdtus none"), "");
}

TEST(DefaultPoolExitTest, LeaksAreListedWithAddressesThatAddr2lineResolves) {
  std::string out = child("-mm -md leak");
  // rfind with position 0 can match only at the start, so this is a prefix test: the banner, the
  // monitor pool's line and the leak heading must come first and in this order.
  EXPECT_EQ(out.rfind(kBanner + "Pool {sys-veldefault-monitor} of class {mem::pools::MonitorPool} has no support "
                                "for leaks detection\n" +
                          std::string(79, '=') + "\n= MEMORY LEAKS FOUND IN POOL 'sys-veldefault-debug':\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find(kNoSupport), std::string::npos) << out;
  // The newest block is the array leakOne made; its code address lies in leakOne.
  std::smatch row;
  // The search stops at the first matching row. Its first column, the captured code address, goes
  // to addr2line; the 12 is the size of the leaked array.
  ASSERT_TRUE(std::regex_search(out, row, std::regex(" (0x[0-9a-f]+) \\| 0x[0-9a-f]+ \\| +12 \\| +[0-9]+ \\| 2 \n")))
      << out;
  std::string where = run("addr2line -f -C -e " + std::string(MEM_EXIT_CHILD) + " " + row[1].str());
  EXPECT_NE(where.find("leakOne"), std::string::npos) << where;
  EXPECT_NE(where.find("mem_exit_child.cpp"), std::string::npos) << where;
}

TEST(DefaultPoolExitTest, BreakSettingsReachTheDefaultPoolsDebugPool) {
  // The number is read as hexadecimal, so 0x20 comes back as 32. A setting that names another pool
  // leaves the number at 0, as the next check shows.
  EXPECT_EQ(child("-md '-membreak(sys-veldefault;number=0x20)' break"),
            "break number 32\nNo memory leaks found in pool 'sys-veldefault-debug'\n");
  EXPECT_EQ(child("-md '-membreak(other;number=0x20)' break").rfind("break number 0\n", 0), 0u);
  // For malformed settings only the start of the output is compared, so whatever the helper prints
  // after the complaint does not matter.
  EXPECT_EQ(child("-md '-membreak(sys-veldefault;number=1' none").rfind("missing ')' in argument 2\n", 0), 0u);
  EXPECT_EQ(child("-md -membreakx none").rfind("missing '(' in argument 2\n", 0), 0u);
  EXPECT_EQ(child("-md '-membreak(sys-veldefault)' none").rfind("destination not closed by ';' in argument 2\n", 0),
            0u);
}

}  // namespace
