/*
 * Tests how the profiling transport starts from command-line arguments and what it leaves behind.
 * The parameterized test feeds an argument list to the start function, compares files, descriptors
 * and threads with the state before, then shuts down and reads the stream file back. The last test
 * runs a separate helper program, since the order of process start and exit can be seen only from
 * outside. Shutdown must come before a file is read, because only then is the stream complete.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "core/qo/record_writer.h"
#include "core/qo/transport/file_pipe.h"
#include "core/qo/transport/transport.h"
#include "core/sys/identity.h"
#include "qo_stream_reader.h"

// The start from the command line, each case writing the one stream file
// beside this executable: the cases run one at a time.
namespace {

namespace transport = qo::transport;
using testing_qo::Bytes;
using testing_qo::StreamReader;

// The start function takes a plain function pointer, which cannot carry state, so the list is
// static. An index past the end returns null.
struct Args {
  static inline std::vector<std::string> items;
  static const char* read(std::uint32_t i) { return i < items.size() ? items[i].c_str() : nullptr; }
};

// Asks the transport's own code for the name, so the tests look for the same file that the pipe
// writes.
std::string fileBesideExecutable() {
  char name[PATH_MAX];
  transport::detail::composeFileName(name, sizeof name, nullptr);
  return name;
}

// The count includes "." and "..", and for /proc/self/fd also the descriptor opened for this very
// listing. Both add the same amount each time, so before and after can be compared.
std::size_t entries(const char* folder) {
  std::size_t n = 0;
  if (DIR* d = opendir(folder)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

std::set<std::string> streamFilesBesideExecutable() {
  std::string exe = sys::getModulePath();
  std::string folder = exe.substr(0, exe.rfind('/'));
  std::set<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Needs at least one character before the six of ".qoraw".
      if (n.size() > 6 && n.compare(n.size() - 6, 6, ".qoraw") == 0) out.insert(n);
    }
    closedir(d);
  }
  return out;
}

// Reads the names from the system's own list of this process's threads, so a writer thread is
// found without help from the transport.
std::vector<std::string> threadNames() {
  std::vector<std::string> out;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      out.push_back(name);
    }
    closedir(d);
  }
  return out;
}

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  const char* mode;  // null: nothing starts
};
// GoogleTest finds this by its name and uses it to print a case in messages.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class TransportStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(TransportStartTest, FromTheArguments) {
  const StartCase& c = GetParam();
  Args::items = {"program"};
  Args::items.insert(Args::items.end(), c.args.begin(), c.args.end());
  // A file left by an earlier run would otherwise be counted, or be read as this case's result.
  std::remove(fileBesideExecutable().c_str());
  auto filesBefore = streamFilesBesideExecutable();
  std::size_t fdsBefore = entries("/proc/self/fd");
  std::size_t threadsBefore = threadNames().size();

  testing_output::LogCapture capture;
  EXPECT_TRUE(transport::detail::startFromArguments(&Args::read));
  std::vector<std::string> threads = threadNames();
  std::string log = capture.text();

  if (!c.mode) {
    EXPECT_FALSE(qo::transport::isRunning());
    EXPECT_EQ(entries("/proc/self/fd"), fdsBefore);
    EXPECT_EQ(threads.size(), threadsBefore);
    EXPECT_EQ(streamFilesBesideExecutable(), filesBefore);
    // A shutdown with nothing running must be harmless.
    transport::shutdown();
    return;
  }
  EXPECT_TRUE(qo::transport::isRunning());
  EXPECT_NE(log.find(std::string("qo subsystem initialized (mode ") + c.mode + ")\n"), std::string::npos) << log;
  bool asynchronous = std::string(c.mode) == "aa" || std::string(c.mode) == "ai";
  // In the modes without a writer thread this falls to the second name, which is then expected
  // zero times.
  std::string writer = std::string(c.mode) == "aa" ? "qo-AA_Thread" : "qo-AI_Thread";
  EXPECT_EQ(std::count(threads.begin(), threads.end(), writer), asynchronous ? 1 : 0);
  transport::shutdown();

  std::ifstream file(fileBesideExecutable(), std::ios::binary);
  ASSERT_TRUE(file) << fileBesideExecutable();
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  StreamReader r(bytes);
  EXPECT_EQ(r.error, "");
  // No scopes are entered here, so only the four records the transport writes itself are in the
  // file.
  EXPECT_EQ(r.records.size(), 4u);
  EXPECT_EQ(r.header.format[0], asynchronous ? 2 : 1);
  std::remove(fileBesideExecutable().c_str());
  // (A sanitizer may have started a thread of its own meanwhile.)
  threads = threadNames();
  // The writer must be gone after shutdown. It is looked up by name because the total number of
  // threads may have changed for other reasons.
  EXPECT_EQ(std::count(threads.begin(), threads.end(), writer), 0);
}

// The second case holds near misses: "-qo" has no dot and "--qo.mode=bi" has one dash too many, so
// nothing starts. The cases that do start include -qo.pipe=sf, which gives them a file to read
// back.
const StartCase kStartCases[] = {
    {"NoArguments", {}, nullptr},
    {"NoArgumentBeginsWithTheTrigger", {"-dev", "-qo", "--qo.mode=bi", "-memdebug"}, nullptr},
    {"NopStaysStopped", {"-qo.mode=nop", "-qo.pipe=sf"}, nullptr},
    {"TheDefaultModeIsAa", {"-qo.pipe=sf"}, "aa"},
    {"AnInvalidModeRunsAa", {"-qo.mode=fast", "-qo.pipe=sf"}, "aa"},
    {"ALaterArgumentWins", {"-qo.mode=ai", "-qo.pipe=sf", "-qo.mode=bi"}, "bi"},
    {"MemoryMonitoringTriggers", {"-memmonitor", "-qo.pipe=sf", "-qo.mode=ai"}, "ai"},
    {"BifRuns", {"-qo.mode=bif", "-qo.pipe=sf"}, "bif"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, TransportStartTest, testing::ValuesIn(kStartCases),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(TransportSettingsTest, AnInvalidModeIsReportedNamingAa) {
  Args::items = {"program", "-qo.mode=fast", "-qo.pipe=sf"};
  testing_output::LogCapture capture;
  EXPECT_TRUE(transport::detail::startFromArguments(&Args::read));
  transport::shutdown();
  EXPECT_NE(capture.text().find(
                "qo.transport: invalid command-line argument value for -qo.mode=: fast, defaulting to aa\n"),
            std::string::npos);
  std::remove(fileBesideExecutable().c_str());
}

// The static start starts the transport before the default pool, whose
// creation reaches the stream, and the exit stops it last: the stream is
// whole, and no component is left running to be listed.
TEST(TransportProcessTest, TheStreamOutlivesTheDefaultPool) {
  // The stream is named after the helper's path, followed by the computer name in parentheses and
  // the user name in braces.
  std::string stream =
      std::string(VEL_EXIT_HELPER) + "(" + sys::getComputerName() + "){" + sys::getUserName() + "}.qoraw";
  std::remove(stream.c_str());
  std::string out;
  // Error output is merged in, so the exact comparison below also fails on an unexpected message,
  // such as a component reported as still running.
  std::string command = std::string(VEL_EXIT_HELPER) + " clean -qo.pipe=sf -qo.mode=aa 2>&1";
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    pclose(f);
  }
  EXPECT_EQ(out, "qo subsystem initialized (mode aa)\nticksPerSecond 1000\n");

  std::ifstream file(stream, std::ios::binary);
  ASSERT_TRUE(file) << stream;
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Removed once its bytes are in memory, so a failing check further down leaves no file behind.
  std::remove(stream.c_str());
  StreamReader r(bytes);
  ASSERT_EQ(r.error, "");
  std::vector<std::string> order;
  for (const testing_qo::Record& rec : r.records) {
    std::string payload(rec.payload.begin(), rec.payload.end());
    if (rec.type == 11) order.push_back("module loaded");
    if (rec.type == 13) order.push_back("module unloaded");
    // Other pools may write records of this type too, so only one whose payload contains the
    // default pool's name counts.
    if (rec.type == 10 && payload.find("sys-veldefault") != std::string::npos) order.push_back("default pool");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"module loaded", "default pool", "module unloaded"}));
  // Nothing may follow the closing record, not even the module's unloading.
  EXPECT_EQ(r.records.back().type, 4);
}

}  // namespace
