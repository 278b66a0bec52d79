#include <elfutils/libdwfl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/crash/exception_report.h"

namespace {

struct ChildRun {
  std::string output;
  int status;
};

ChildRun runChild(const std::string& arguments, const char* child = CRASH_CHILD) {
  // The sanitizers' own handlers must stay out of the child's way.
  std::string command = "exec env ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
                        "detect_leaks=0 UBSAN_OPTIONS=handle_segv=0 " +
                        std::string(child) + " " + arguments + " 2>&1";
  ChildRun run{"", -1};
  FILE* f = popen(command.c_str(), "r");
  if (!f) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) run.output.append(buffer, n);
  run.status = pclose(f);
  return run;
}

TEST(CrashReportTest, FaultsAreReportedWithCodeAndFrames) {
  struct Case {
    const char* mode;
    const char* description;
    const char* function;
  };
  const Case cases[] = {
      {"write", " 0xC0000005: access violation writing location 0x00000010", "writeFault"},
      {"read", " 0xC0000005: access violation reading location 0x00000010", "readFault"},
      {"divide", " 0xC0000094: EXCEPTION_INT_DIVIDE_BY_ZERO", "divideFault"},
      {"trap", " 0xC000001D: EXCEPTION_ILLEGAL_INSTRUCTION", "trapFault"},
      {"breakpoint", " 0x80000003: EXCEPTION_BREAKPOINT", "breakpointFault"},
      {"overflow", " 0xC00000FD: EXCEPTION_STACK_OVERFLOW", "recurseFault(int)"},
      {"thread-overflow", " 0xC00000FD: EXCEPTION_STACK_OVERFLOW", "recurseFault(int)"},
      {"throw", " 0xE06D7363: Unknown exception type", "throwFault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ChildRun run = runChild(std::string(c.mode) + " simple");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.output.rfind("Unhandled exception at 0x", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(std::string(c.description) + "\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Callstack (most recent call first)\r\n"), std::string::npos);
    EXPECT_NE(run.output.find(c.function), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("crash_child.cpp("), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Lua callstack"), std::string::npos);
  }
}

// A signal another process sends is no fault here: si_addr holds the sender's
// process id, which must not be reported as an address touched.
TEST(CrashReportTest, ASignalSentFromOutsideIsReportedAsSent) {
  for (const char* handling : {"simple", "full"}) {
    SCOPED_TRACE(handling);
    ChildRun run = runChild(std::string("sent ") + handling);
    EXPECT_NE(run.output.find(" 0xE0000051: signal SIGSEGV sent by process "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("access violation"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("sentFault"), std::string::npos) << run.output;
  }
}

TEST(CrashReportTest, FullHandlingEndsWithTheFaultsSignal) {
  ChildRun run = runChild("write full");
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  EXPECT_NE(run.output.find("access violation writing"), std::string::npos) << run.output;
}

// The handler runs in a process whose heap may be the thing that broke, so a
// whole report, symbols and lines included, must come without one call to the
// heap. The child marks every heap call made after it armed its watch.
TEST(CrashReportTest, TheHandlerDoesNotTouchTheHeap) {
#ifndef CRASH_ALLOC_CHILD
  GTEST_SKIP() << "the sanitizers own malloc and free; the child cannot put its watch in front of theirs";
#else
  for (const char* handling : {"simple", "full"}) {
    SCOPED_TRACE(handling);
    ChildRun run = runChild(handling, CRASH_ALLOC_CHILD);
    EXPECT_EQ(run.output.find("heap use in the crash handler"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" 0xC0000005: access violation writing location 0x00000010\r\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("watchedWriteFault"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("crash_alloc_child.cpp("), std::string::npos) << run.output;
  }
#endif
}

TEST(CrashReportTest, DescriptionsAndEmptyWalks) {
  char text[256];
  sys::ExceptionPointers p{};
  p.code = 0x12345678;
  sys::describeException(text, sizeof text, &p);
  EXPECT_STREQ(text, "Unknown exception type");
  p.code = sys::EXCEPTION_ACCESS_VIOLATION;
  p.parameter[1] = 0xDEADBEEF;
  sys::describeException(text, sizeof text, &p);
  EXPECT_STREQ(text, "access violation reading location 0xdeadbeef");

  sys::StackFrames frames{};
  char small[8];
  EXPECT_EQ(sys::framesToText(&frames, small, sizeof small), 0u);
  sys::walkCurrentStack(&frames);
  EXPECT_GT(frames.count, 1u);
  // A first line that cannot fit gives nothing.
  EXPECT_EQ(sys::framesToText(&frames, small, sizeof small), 0u);
}

// The walk from a frame of its own, whose return lands between the call's line and the brace.
constexpr int kWalkLine = __LINE__ + 2;
[[gnu::noinline]] void walkHere(sys::StackFrames* frames) {
  sys::walkCurrentStack(frames);
  asm volatile("");
}

// The symbol engine keeps its own copy of this program's lines: the walk's
// first frame is told by this file and the line of the call in walkHere.
TEST(CrashReportTest, AFrameOfThisProgramIsToldByItsFileAndLine) {
  static sys::StackFrames frames{};
  walkHere(&frames);
  ASSERT_GT(frames.count, 1u);
  static char text[sys::kReportCapacity];
  ASSERT_GT(sys::framesToText(&frames, text, sizeof text), 0u);
  const std::string first(text, std::strcspn(text, "\r"));
  const std::size_t at = first.find("crash_test.cpp(");
  ASSERT_NE(at, std::string::npos) << first;
  const int told = std::atoi(first.c_str() + at + std::strlen("crash_test.cpp("));
  EXPECT_GE(told, kWalkLine) << first;
  EXPECT_LE(told, kWalkLine + 2) << first;
  EXPECT_NE(first.find("walkHere"), std::string::npos) << first;
}

// The symbols a report looks up are read into the engine's copies: a mapping
// of the whole program file kept for them would hold its pages resident.
TEST(CrashReportTest, TheSymbolEngineKeepsNoMappingOfTheWholeProgram) {
  ASSERT_TRUE(sys::initSymbolEngine());
  char self[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
  struct stat info {};
  ASSERT_EQ(stat(self, &info), 0);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int mappings = 0;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode >> path;
    if (path != self) continue;
    ++mappings;
    const std::size_t dash = range.find('-');
    const unsigned long long start = std::stoull(range.substr(0, dash), nullptr, 16);
    const unsigned long long end = std::stoull(range.substr(dash + 1), nullptr, 16);
    EXPECT_LT(end - start, static_cast<unsigned long long>(info.st_size)) << line;
  }
  EXPECT_GT(mappings, 0);
}

// Every address of this program's code that starts a row of its line tables,
// alone at that address, is told by that row's file and line.
TEST(CrashReportTest, LinesOfThisProgramAgreeWithItsLineTables) {
  ASSERT_TRUE(sys::initSymbolEngine());
  static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};
  Dwfl* dwfl = dwfl_begin(&callbacks);
  ASSERT_NE(dwfl, nullptr);
  dwfl_report_begin(dwfl);
  ASSERT_EQ(dwfl_linux_proc_report(dwfl, getpid()), 0);
  dwfl_report_end(dwfl, nullptr, nullptr);
  Dwfl_Module* self = dwfl_addrmodule(dwfl, reinterpret_cast<Dwarf_Addr>(&walkHere));
  ASSERT_NE(self, nullptr);
  Dwarf_Addr bias = 0;
  Dwarf* dwarf = dwfl_module_getdwarf(self, &bias);
  ASSERT_NE(dwarf, nullptr);
  // The functions' code: rows elsewhere describe code the linker dropped.
  std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> code;
  for (int i = 0, n = dwfl_module_getsymtab(self); i < n; ++i) {
    GElf_Sym symbol;
    GElf_Addr start = 0;
    if (dwfl_module_getsym_info(self, i, &symbol, &start, nullptr, nullptr, nullptr) &&
        GELF_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_size > 0 && symbol.st_shndx != SHN_UNDEF)
      code.emplace_back(start, start + symbol.st_size);
  }
  std::sort(code.begin(), code.end());
  auto inCode = [&code](Dwarf_Addr a) {
    auto after = std::upper_bound(code.begin(), code.end(), std::make_pair(a, ~Dwarf_Addr{0}));
    return after != code.begin() && a < (after - 1)->second;
  };
  struct Row {
    std::string file;
    int line;
    int count;
  };
  std::map<Dwarf_Addr, Row> rows;
  Dwarf_Off offset = 0, next = 0;
  std::size_t header = 0;
  for (; dwarf_nextcu(dwarf, offset, &next, &header, nullptr, nullptr, nullptr) == 0; offset = next) {
    Dwarf_Die die;
    Dwarf_Lines* lines = nullptr;
    std::size_t count = 0;
    if (!dwarf_offdie(dwarf, offset + header, &die) || dwarf_getsrclines(&die, &lines, &count) != 0) continue;
    for (std::size_t i = 0; i < count; ++i) {
      Dwarf_Line* line = dwarf_onesrcline(lines, i);
      Dwarf_Addr address = 0;
      int number = 0;
      bool end = false;
      if (!line || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0 ||
          dwarf_lineendsequence(line, &end) != 0)
        continue;
      const char* file = dwarf_linesrc(line, nullptr, nullptr);
      Row& row = rows[address + bias];
      row.file = file && !end ? file : "";
      row.line = number;
      ++row.count;
    }
  }
  int checked = 0, differing = 0;
  std::string first;
  static sys::StackFrames frames{};
  static char text[sys::kReportCapacity];
  for (const auto& [address, row] : rows) {
    if (row.count != 1 || row.file.empty() || row.line == 0 || !inCode(address)) continue;
    frames.count = 1;
    frames.address[0] = address;
    const std::string told(text, sys::framesToText(&frames, text, sizeof text));
    const std::string expected = row.file + "(" + std::to_string(row.line) + "): ";
    ++checked;
    if (told.compare(0, expected.size(), expected) != 0 && differing++ == 0) first = expected + " but " + told;
  }
  dwfl_end(dwfl);
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(differing, 0) << first;
}

}  // namespace
