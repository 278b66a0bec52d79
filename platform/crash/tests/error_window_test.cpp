/*
 * Runs a helper program that crashes or reports failures, feeds it the answers a user would type,
 * and checks what it prints, how it ends and what it leaves in its dump folder. runChild passes a
 * mode and a folder on to runBounded, which forks, writes the input, gathers the output and reaps
 * the process into a ChildRun. The same program started with --vel-reporter is tested as the
 * reporter alone. A TempFolder has to outlive both the run and the checks on its files. Tests that
 * need core files ask whyNoCores first and skip when it gives a reason.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace {

constexpr int kChildSeconds = 60;
// Searched for in the raw bytes of a core file: it must be missing after "dump" and present after
// "full" confirmed with "yes".
constexpr char kHeapMarker[] = "VEL-HEAP-MARKER-7307";

struct ChildRun {
  std::string output;  // standard output and error together
  // With glibc's macros -1 counts neither as exited nor as signalled, so a run that never started
  // fails both kinds of check.
  int status = -1;
  bool timedOut = false;
};

// The environment of a headless reporter: no display, SDL's offscreen driver,
// and the sanitizers' handlers out of the fault's way.
std::vector<std::string> headlessEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    // Inherited settings are dropped, not just followed by new ones: with two entries of one name,
    // getenv commonly finds the first. The "=" in each prefix keeps longer names that merely begin
    // alike.
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
        v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_abort=0:detect_leaks=0");
  env.push_back("UBSAN_OPTIONS=handle_segv=0");
  return env;
}

// Runs a program with the input on its standard input, for at most kChildSeconds.
ChildRun runBounded(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> env = headlessEnvironment();
  // These arrays only borrow the characters of args and env, so both must stay unchanged until
  // execve. They are filled before the fork, which leaves the child nothing to allocate.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int in[2], out[2];
  ChildRun run;
  // Close-on-exec removes the child's spare pipe ends at execve, while the copies dup2 makes stay
  // open. If the child kept the write end of its own input, it would never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; 127 is the shell's code for a command not found and differs
    // from the codes the tests expect.
    _exit(127);
  }
  close(in[0]);
  // While the parent held this end, read could never report the end of the output.
  close(out[1]);
  // A child may exit without reading its input; the write then fails with EPIPE instead of killing
  // the test program. The setting holds for the whole process from here on.
  signal(SIGPIPE, SIG_IGN);
  // The whole input is written before any output is read, which suits the few short lines used
  // here: they fit in the pipe's buffer.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) run.output = "(input not written)";
  close(in[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds);
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    // A timeout or an interrupted wait goes round again, and the check above decides whether time
    // is up.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = read(out[0], buffer, sizeof buffer);
    // Zero comes only once every holder of the write end has closed it, including processes the
    // child started that inherited it.
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // Reaps a killed child too. Its status then tells of SIGKILL, which is why tests look at
  // timedOut before the status.
  waitpid(pid, &run.status, 0);
  return run;
}

ChildRun runChild(const std::string& mode, const std::string& folder, const std::string& input) {
  return runBounded({REPORTER_CHILD, mode, folder}, input);
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the X's in place, so the template must be a writable array. On failure
    // path_ stays empty, opendir then fails, and the destructor finds nothing to unlink.
    char name[] = "/tmp/vel-error-window-XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~TempFolder() {
    // rmdir takes only an empty folder, so the files go first.
    for (const std::string& f : files()) unlink((path_ + "/" + f).c_str());
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  // Gives the first file whose name begins with "core", or an empty string; crash_report.txt does
  // not match.
  std::string core() const {
    for (const std::string& f : files())
      if (f.rfind("core", 0) == 0) return path_ + "/" + f;
    return {};
  }

 private:
  std::string path_;
};

std::string readWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Why core files cannot be checked here, or empty when they can.
std::string whyNoCores() {
#if defined(__SANITIZE_ADDRESS__)
  return "AddressSanitizer turns core dumps off";
#else
  std::string pattern = readWhole("/proc/sys/kernel/core_pattern");
  // The kernel hands a piped core to a program and puts an absolute pattern in a fixed place; only
  // a relative one follows the working directory of the crashing process.
  if (!pattern.empty() && pattern[0] == '|') return "core_pattern is a pipe: " + pattern;
  if (!pattern.empty() && pattern[0] == '/') return "core_pattern writes outside the dump folder: " + pattern;
  rlimit limit{};
  // Only the hard limit matters, since a process may raise its soft limit up to it.
  if (getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_max == 0) return "core dumps are off (hard limit 0)";
  return {};
#endif
}

TEST(ErrorWindowTest, AFaultOffersTheChoicesAndEachDoesWhatItSays) {
  struct Case {
    const char* input;
    bool killed;  // by the fault's own signal, else exit code 1
  } cases[] = {{"close\n", false}, {"", false}, {"nonsense\nclose\n", false}, {"debugger\n", true}};
  // Input that ends without an answer must act like "close", and an unknown word must leave the
  // next line to be read as the answer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempFolder folder;
    ChildRun run = runChild("segv", folder.path(), c.input);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_NE(run.output.find("Unhandled exception"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("access violation writing location 0x00000010"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("faultInTheGame"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Continue with debugger"), std::string::npos) << run.output;
    if (c.killed) {
      // WTERMSIG masks off the core flag, so a raw status of 11 or of 139 (128 + 11) both give
      // SIGSEGV.
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << run.status;
    } else {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
    }
    // The report file is expected whichever choice was made.
    EXPECT_NE(readWhole(folder.path() + "/crash_report.txt").find("faultInTheGame"), std::string::npos);
  }
}

TEST(ErrorWindowTest, ADumpLeadsTheDebuggerIntoTheFaultingFunction) {
  if (std::string why = whyNoCores(); !why.empty()) GTEST_SKIP() << why;
  // The second child loads a module after start-up: the dynamic linker's entry
  // for it lies in the heap, which a small dump leaves out.
  for (const char* mode : {"segv", "module-segv"}) {
    SCOPED_TRACE(mode);
    TempFolder folder;
    ChildRun run = runChild(mode, folder.path(), "dump\nclose\n");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
    EXPECT_NE(run.output.find("Dump written to the folder " + folder.path()), std::string::npos) << run.output;
    std::string core = folder.core();
    ASSERT_FALSE(core.empty()) << run.output;
    EXPECT_EQ(readWhole(core).find(kHeapMarker), std::string::npos) << "a small dump holds the heap";
    // -nx keeps a user's gdb settings out and -batch ends gdb after the backtrace. If gdb cannot
    // be started the output is empty and the search for the function fails.
    ChildRun gdb = runBounded({"/usr/bin/gdb", "-nx", "-batch", "-ex", "bt", REPORTER_CHILD, core}, "");
    ASSERT_FALSE(gdb.timedOut);
    EXPECT_NE(gdb.output.find("faultInTheGame"), std::string::npos) << gdb.output;
    EXPECT_EQ(gdb.output.find("Corrupted shared library list"), std::string::npos) << gdb.output;
  }
}

TEST(ErrorWindowTest, AFullDumpHoldsTheHeapOnlyAfterTheWarningIsAnsweredYes) {
  if (std::string why = whyNoCores(); !why.empty()) GTEST_SKIP() << why;
  {
    TempFolder folder;
    // "no" must lead back to the choices, where "close" then ends the run without a core.
    ChildRun run = runChild("segv", folder.path(), "full\nno\nclose\n");
    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.output.find("session keys"), std::string::npos) << run.output;
    EXPECT_TRUE(folder.core().empty());
  }
  TempFolder folder;
  ChildRun run = runChild("segv", folder.path(), "full\nyes\nclose\n");
  ASSERT_FALSE(run.timedOut);
  EXPECT_NE(run.output.find("Full dump written"), std::string::npos) << run.output;
  std::string core = folder.core();
  ASSERT_FALSE(core.empty()) << run.output;
  // Finding the marker here shows that the child really holds it, which gives its absence from the
  // small dump its meaning.
  EXPECT_NE(readWhole(core).find(kHeapMarker), std::string::npos);
}

TEST(ErrorWindowTest, OnlyTheFirstFailureReportShows) {
  TempFolder folder;
  ChildRun run = runChild("init", folder.path(), "close\n");
  ASSERT_FALSE(run.timedOut);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  EXPECT_EQ(count(run.output, "0 (Initialization failed)"), 1u) << run.output;
  EXPECT_NE(run.output.find("Failed to init file system"), std::string::npos);
  EXPECT_EQ(run.output.find("7 (Initialization failed)"), std::string::npos);
  EXPECT_EQ(run.output.find("Loading failed"), std::string::npos);
  // Printed by the child itself, so together with exit code 0 it shows that the reports returned
  // to their caller.
  EXPECT_NE(run.output.find("reports done"), std::string::npos);
}

TEST(ErrorWindowTest, AFaultAfterAReportShowsNothingAndEndsTheProcess) {
  TempFolder folder;
  // "debugger" is bait: had the fault asked again, that answer would end the process by SIGSEGV
  // instead of with code 1.
  ChildRun run = runChild("init-segv", folder.path(), "close\ndebugger\n");
  ASSERT_FALSE(run.timedOut);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.output;
  EXPECT_EQ(count(run.output, "Choices:"), 1u) << run.output;
  EXPECT_EQ(run.output.find("Unhandled exception"), std::string::npos);
}

TEST(ErrorWindowTest, TheReporterRefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {{{REPORTER_CHILD, "--vel-reporter"}, 2}, {{REPORTER_CHILD, "--vel-reporter", "bogus", "1"}, 2}};
  for (const Case& c : cases) {
    ChildRun run = runBounded(c.args, "");
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.code) << run.output;
  }
}

}  // namespace

namespace {

// The reporter's answer goes to its standard output (FD 1) here.
TEST(ErrorWindowTest, TerminalAnswersBecomeTheReportersWords) {
  // At the end of input the kinds differ: "assert" writes no answer, while "assert-list" writes
  // "close". Answers are matched without regard to case, and "delete 2 1" keeps its order.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string answer;  // on the answer's line; empty: none written
  } cases[] = {
      {{"assert", "1", "a.cpp", "3", "2", "t1", "t2"}, "retry 3\n", "retry 3\n"},
      {{"assert", "1", "a.cpp", "3", "2", "t1", "t2"}, "IGNORE\n", "ignore\n"},
      {{"assert", "1", "a.cpp", "3", "2", "t1", "t2"}, "", ""},
      {{"assert", "1", "a.cpp", "3"}, "abort\n", ""},  // too few arguments: nothing to ask
      {{"assert-list", "1", "1\t3\ta.cpp", "2\t4\tb.cpp"}, "delete 2 1\n", "delete 2 1\n"},
      {{"assert-list", "1", "1\t3\ta.cpp"}, "", "close\n"},
      {{"init", "1", "0", "", ""}, "full\n\n", "close\n"},  // no to the warning, then the default
      {{"load", "1", "4", "bad file", ""}, "full\nyes\n", "full\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{REPORTER_CHILD, "--vel-reporter"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildRun run = runBounded(args, c.input);
    SCOPED_TRACE(c.args[0] + " " + c.input);
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    // Prompts and answer share one pipe, so the answer is what follows the last "> ": after "full"
    // and "yes" that leaves "full\n". With no prompt at all, the whole output must equal the
    // expected answer.
    std::size_t end = run.output.rfind("> ");
    std::string written = end == std::string::npos ? run.output : run.output.substr(end + 2);
    EXPECT_EQ(written, c.answer) << run.output;
  }
}

}  // namespace
