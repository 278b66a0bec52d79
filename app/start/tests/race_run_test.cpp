// The game as a child process on the demo data, headless, every car driven
// by the computer: "-dev -autodrive -map demo" runs the countdown, the race
// (one lap) or the virus run, the results and the way back to the menu, and
// ends there. A command script fixes the frame step, so the run is the same
// every time and as fast as the machine draws.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/game/tests/display_options_file.h"

namespace {

namespace sf = std::filesystem;

constexpr std::int32_t kFixedTimeMs = 50;
constexpr std::int32_t kWidth = 320, kHeight = 180;
// A run that does not end by itself is stopped here; the game's own limit
// ("-timelimit", in game seconds) is meant to end it long before. Drawn on the
// CPU, a run's game time can take minutes of wall time on a loaded two-core
// machine.
constexpr auto kWallClockLimit = std::chrono::seconds(840);
constexpr char kTimeLimit[] = "300";
// The virus run takes about 150 s of game time, but its bomb counts wall-clock
// time while the cars drive in game time: at another frame rate it changes
// hands at other moments, and a round can last much longer. One run under
// AddressSanitizer on two cores had played two rounds in 300 s.
constexpr char kVirusTimeLimit[] = "900";
constexpr int kAutodriveFailed = 3;

struct GameRun {
  std::string output;
  int status = -1;
  bool stopped = false;  // by the wall-clock limit
};

// A program folder of the test's own beside the install tree: hard links to
// the game and to the data it reads (the archives, the files at the top and
// the folders "media" and "language"), and a developer's command script that
// fixes the frame step. The options and saves go to "options" inside it.
class ProgramFolder {
 public:
  ProgramFolder() {
    sf::path built = sf::path(GAME_EXE).parent_path();
    std::string pattern = (built.parent_path() / "race-run-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    for (const sf::directory_entry& entry : sf::directory_iterator(built)) {
      const sf::path& from = entry.path();
      std::string name = from.filename().string();
      if (entry.is_regular_file() && (from.extension() == ".ga" || isTopFile(name))) {
        sf::create_hard_link(from, folder_ / name);
      } else if (entry.is_directory() && (name == "media" || name == "language")) {
        linkTree(from, folder_ / name);
      }
    }
    sf::create_directories(folder_ / "options");
  }
  // The options file with a small screen, the smallest shadow map and no
  // water or post passes (quality 1): the frames are drawn on the CPU.
  bool writeDisplayOptions(std::int32_t width, std::int32_t height) const {
    return gametest::writeDisplayOptions((options() / "config.vel").string(),
                                         {{"Resolution", 0},
                                          {"XResolution", width},
                                          {"YResolution", height},
                                          {"BPP", 32},
                                          {"WindowMode", 1},
                                          {"ShadowsQuality", 1},
                                          {"WaterQuality", 1},
                                          {"PostprocessQuality", 1}});
  }
  ~ProgramFolder() {
    if (!folder_.empty()) sf::remove_all(folder_);
  }
  bool writeScript(const std::string& name, const std::string& text) const {
    std::ofstream out(folder_ / name);
    out << text;
    return static_cast<bool>(out);
  }
  std::string exe() const { return (folder_ / "brakkon2").string(); }
  sf::path options() const { return folder_ / "options"; }
  bool ready() const { return !folder_.empty() && sf::exists(exe()); }

 private:
  static bool isTopFile(const std::string& name) {
    return name == "brakkon2" || name == "config.orn" || name == "sound.prj" || name == "sound.bnk";
  }
  static void linkTree(const sf::path& from, const sf::path& to) {
    sf::create_directories(to);
    for (const sf::directory_entry& entry : sf::recursive_directory_iterator(from)) {
      sf::path target = to / sf::relative(entry.path(), from);
      if (entry.is_directory())
        sf::create_directories(target);
      else if (entry.is_regular_file())
        sf::create_hard_link(entry.path(), target);
    }
  }

  sf::path folder_;
};

// Runs the game with the arguments, its output (both streams) kept.
GameRun runGame(const std::string& exe, const std::vector<std::string>& args, const sf::path& home) {
  GameRun r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() + kWallClockLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    r.output.append(buffer, static_cast<std::size_t>(n));
  }
  if (std::chrono::steady_clock::now() >= deadline) {
    kill(pid, SIGKILL);
    r.stopped = true;
  }
  close(fds[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

bool contains(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }

// The lines that hold the text.
std::vector<std::string> grep(const std::string& output, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : lines(output))
    if (contains(line, text)) found.push_back(line);
  return found;
}

// A failing script handler or chunk is logged with its traceback (developer
// mode keeps the debug library that makes it).
std::vector<std::string> scriptErrors(const std::string& output) { return grep(output, "stack traceback:"); }

std::string joined(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& line : list) text += line + "\n";
  return text;
}

class RaceRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.ready());
    ASSERT_TRUE(program.writeScript("debug.orn", "Set FixedTime " + std::to_string(kFixedTimeMs) + "\n"));
    ASSERT_TRUE(program.writeDisplayOptions(kWidth, kHeight));
  }

  GameRun run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-dev", "-autodrive", "-map", "demo", "-ini", program.options().string()};
    all.insert(all.end(), args.begin(), args.end());
    return runGame(program.exe(), all, program.options());
  }
  GameRun race(const std::vector<std::string>& extra, const char* timeLimit = kTimeLimit) {
    std::vector<std::string> args = {"-laps", "1", "-timelimit", timeLimit};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }

  ProgramFolder program;
};

// The run ended by itself at the menu, with exit code 0, after its race.
void expectEndedAtTheMenu(const GameRun& r) {
  ASSERT_FALSE(r.stopped) << r.output;
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
  EXPECT_EQ(grep(r.output, "race over").size(), 1u) << r.output;
  EXPECT_EQ(grep(r.output, "menu reached after the race").size(), 1u) << r.output;
  EXPECT_EQ(joined(scriptErrors(r.output)), "");
}

// Every car of the race finished once or was placed at the time-out, and
// the menu shows one result line for each.
void expectEveryCarPlaced(const GameRun& r, const std::vector<std::string>& cars) {
  std::vector<std::string> results = grep(r.output, "result ");
  EXPECT_EQ(results.size(), cars.size()) << joined(results);
  for (const std::string& car : cars) {
    SCOPED_TRACE(car);
    EXPECT_LE(grep(r.output, "finish " + car + " ").size(), 1u) << r.output;
    EXPECT_EQ(grep(joined(results), ". " + car + "  ").size(), 1u) << joined(results);
  }
}

const std::vector<std::string> kRaceCars = {"player", "ai_1", "ai_2", "ai_3", "ai_4", "ai_5"};

TEST_F(RaceRunTest, ARaceRunsFromTheCountdownToTheMenu) {
  GameRun r = race({});
  expectEndedAtTheMenu(r);
  expectEveryCarPlaced(r, kRaceCars);
  EXPECT_FALSE(grep(r.output, "hud Countdown: HUD_GO").empty()) << r.output;
}

TEST_F(RaceRunTest, TwoPlayersOnASplitScreenRaceToTheMenu) {
  GameRun r = race({"-mode", "split"});
  expectEndedAtTheMenu(r);
  std::vector<std::string> cars = kRaceCars;
  cars.push_back("player2");
  expectEveryCarPlaced(r, cars);
}

TEST_F(RaceRunTest, AVirusRunPlaysItsRoundsToTheMenu) {
  GameRun r = race({"-mode", "virus"}, kVirusTimeLimit);
  expectEndedAtTheMenu(r);
  EXPECT_EQ(grep(r.output, "virus round ").size(), 3u) << r.output;
  EXPECT_EQ(grep(r.output, "virus explosion ").size(), 3u) << r.output;
  EXPECT_EQ(grep(r.output, "result ").size(), kRaceCars.size()) << r.output;
}

// A run that cannot reach the menu in its time ends with its own failure code.
TEST_F(RaceRunTest, ARunPastItsTimeLimitEndsWithAFailure) {
  GameRun r = run({"-timelimit", "2"});
  ASSERT_FALSE(r.stopped) << r.output;
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), kAutodriveFailed) << r.output;
  EXPECT_EQ(grep(r.output, "-autodrive: the run has not reached the menu after its race within 2 s").size(), 1u)
      << r.output;
  EXPECT_TRUE(grep(r.output, "race over").empty()) << r.output;
}

}  // namespace
