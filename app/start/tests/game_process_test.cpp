#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace sf = std::filesystem;

struct Result {
  std::string output;
  int status = -1;
};

// The games started here keep their options in a folder of their own.
class ConfigHome : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (sf::temp_directory_path() / "velstart-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  void TearDown() override { sf::remove_all(folder_); }

 private:
  std::string folder_;
};

const auto* const gConfigHome = ::testing::AddGlobalTestEnvironment(new ConfigHome);

Result run(const std::string& env, const std::string& exe, const std::string& args) {
  std::string command = "exec env ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen " + env + " " + exe + " " +
                        args + " 2>&1";
  Result r;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) r.output.append(buffer, n);
    r.status = pclose(f);
  }
  return r;
}

bool has(const Result& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// Each start-up step that can fail, failed in turn: its message, exit code 2,
// and the shutdown steps that find something to take down. Before the
// subsystems exist only the shutdown's second half runs.
TEST(GameFailureTest, EachFailingStepIsReportedAndTheShutdownRunsForWhatExists) {
  struct Case {
    int step;
    const char* message;
    bool subsystems;  // created before the failure
  };
  const Case cases[] = {
      {3, "Failed to init data management", false},
      {6, "render system init failed", false},
      {11, "translate /config.orn failed", false},
      {17, "Failed to CreateInputDriver", false},
      {18, "Failed to InitializeInput", false},
      {19, "Failed to init system classes", false},
      // The libraries' starts around the subsystems: the ground's first and
      // last, the ports' first and last.
      {101, "The vehicle kit could not be registered", false},
      {102, "Failed to create the break-off parts", false},
      {111, "debug draw init failed", true},
      {122, "Failed to install the frame renderer's port", true},
      {21, "Failed in CallOnInitApp", true},
      {22, "Failed to translate /autoexec.orn", true},
      {25, "Failed in FastHUDRenderer::init()", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Result r = run("VEL_FAIL_STEP=" + std::to_string(c.step), PROBE_EXE, "-dev -no_exception_handler -memdebug");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 2) << r.output;
    EXPECT_TRUE(has(r, std::string("0 (Initialization failed): ") + c.message + "\n")) << r.output;
    for (int step = 2; step <= 20; ++step) {
      bool expected = step >= 10 || c.subsystems;
      EXPECT_EQ(has(r, "Shutdown step " + std::to_string(step) + ":"), expected) << step << "\n" << r.output;
    }
    // Every pool the start-up made is released, and found clean, before the exit's report, which then
    // covers the default pool alone.
    EXPECT_FALSE(has(r, "Pool {")) << r.output;
    std::size_t leaks = r.output.find("MEMORY LEAKS FOUND IN POOL '");
    EXPECT_TRUE(leaks == std::string::npos || r.output.compare(leaks, 44, "MEMORY LEAKS FOUND IN POOL 'sys-veldefault-d") == 0)
        << r.output;
    EXPECT_EQ(has(r, "No memory leaks found in pool 'sys-datamng-common-debug'"), c.step > 3) << r.output;
  }
}

TEST(GameFailureTest, WithoutAFailureTheGameStartsAndLoadsItsMap) {
  Result r = run("", GAME_EXE, "-dev -map menu -loadtest -no_exception_handler");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
  EXPECT_FALSE(has(r, "Initialization failed")) << r.output;
}

// A program folder of its own: a hard link to the game (so the folder is the
// one it runs from) and the files the case gives.
class ProgramFolder {
 public:
  ProgramFolder() {
    sf::path built = sf::path(GAME_EXE).parent_path();
    std::string pattern = (built / "start-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
    sf::create_hard_link(GAME_EXE, folder_ / "brakkon2");
  }
  ~ProgramFolder() { sf::remove_all(folder_); }
  void write(const std::string& name, const std::string& text) const {
    sf::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name) << text;
  }
  std::string exe() const { return (folder_ / "brakkon2").string(); }
  const sf::path& path() const { return folder_; }

 private:
  sf::path folder_;
};

constexpr char kLongLineNote[] = "Line longer than the command buffer, skipped";

// A configuration script whose one line is longer than a command: the log
// says so when the game ran it, which shows where it came from.
std::string markedScript() { return std::string(300, 'x') + "\n"; }

TEST(GameRootTest, NetworkRootsCountOnlyInDeveloperMode) {
  ProgramFolder local;
  const std::string script = markedScript();
  local.write("config.orn", script);
  // Nothing named: the program folder.
  Result plain = run("", local.exe(), "-no_exception_handler -loadtest");
  EXPECT_TRUE(has(plain, kLongLineNote)) << plain.output;
  // A server named outside developer mode is reported and not asked.
  Result refused = run("", local.exe(), "-no_exception_handler -httpAddr 127.0.0.1:1 -loadtest");
  EXPECT_TRUE(has(refused, "-httpAddr is taken only in developer mode (-dev): the game's files come from the program "
                           "folder"))
      << refused.output;
  EXPECT_TRUE(has(refused, kLongLineNote)) << refused.output;
  // In developer mode a server that cannot serve leaves the program folder too, reported.
  Result unreachable = run("", local.exe(), "-dev -no_exception_handler -turboAddr 127.0.0.1:1 -map menu -loadtest");
  EXPECT_TRUE(has(unreachable, "The file server cannot serve the game: its files come from the program folder"))
      << unreachable.output;
  EXPECT_TRUE(has(unreachable, kLongLineNote)) << unreachable.output;
}

// Neither "/config.orn" nor "/autoexec.orn" is needed; "/debug.orn" runs in developer mode only.
TEST(GameScriptTest, MissingScriptsAreNoFailureAndTheDebugScriptIsForDevelopers) {
  ProgramFolder local;
  local.write("debug.orn", markedScript());
  Result plain = run("", local.exe(), "-no_exception_handler -map menu -loadtest");
  ASSERT_TRUE(WIFEXITED(plain.status)) << plain.output;
  EXPECT_EQ(WEXITSTATUS(plain.status), 255) << "the menu is not there\n" << plain.output;
  EXPECT_FALSE(has(plain, "Initialization failed")) << plain.output;
  EXPECT_FALSE(has(plain, kLongLineNote)) << plain.output;
  Result developer = run("", local.exe(), "-dev -no_exception_handler -map menu -loadtest");
  EXPECT_EQ(WEXITSTATUS(developer.status), 255) << developer.output;
  EXPECT_TRUE(has(developer, kLongLineNote)) << developer.output;
}

// Reads the first line of the server's output (its port) within a minute.
struct Server {
  pid_t pid = -1;
  int port = 0;
  int out = -1;

  bool start(const std::string& folder) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(TURBOSERVE_EXE, "turboserve", folder.c_str(), "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buffer[256];
      ssize_t n = read(out, buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t colon = line.rfind(':');
    if (colon == std::string::npos) return false;
    port = std::atoi(line.c_str() + colon + 1);
    return port > 0;
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGINT);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

TEST(GameRootTest, InDeveloperModeARemoteFileServerServesTheTree) {
  ProgramFolder local;
  sf::path served = local.path() / "served";
  sf::create_directories(served);
  std::ofstream(served / "config.orn") << markedScript();
  // The manifest vouches for the served script.
  std::string manifest = (local.path() / "manifest.txt").string();
  std::string sum = "cd " + served.string() + " && sha256sum config.orn > " + manifest;
  ASSERT_EQ(std::system(sum.c_str()), 0);
  Server server;
  ASSERT_TRUE(server.start(served.string()));
  std::string address = "127.0.0.1:" + std::to_string(server.port);
  Result r = run("", local.exe(),
                 "-dev -no_exception_handler -turboAddr " + address + " -netfs.manifest " + manifest +
                     " -map menu -loadtest");
  EXPECT_TRUE(has(r, kLongLineNote)) << r.output;
  EXPECT_FALSE(has(r, "The file server cannot serve the game")) << r.output;
}

}  // namespace
