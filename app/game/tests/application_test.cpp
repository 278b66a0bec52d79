#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game/gprj/config_params.h"
#include "app/game/gprj/language_io.h"
#include "app/game/gprj/string_table.h"
#include "app/gprj/config_flags.h"
#include "app/gprj/wnd_message_trap.h"
#include "app/start/application.h"
#include "app/start/game.h"
#include "app/game/orn/loader.h"
#include "app/ornp/hdl_timer.h"
#include "app/vels/options.h"
#include "fs/drives/drive.h"
#include "fs/drives/system.h"
#include "platform/window/window.h"

namespace {

namespace pw = platform::window;

// The games started here keep their options in a folder of their own, also
// the processes they spawn.
class ConfigHome : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velgame-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  static std::string optionsFile() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/brakkon2/config.vel"; }

 private:
  std::string folder_;
};

const auto* const gConfigHome = ::testing::AddGlobalTestEnvironment(new ConfigHome);

// The game application with a scripted clock: each frame's period comes from a list.
class ScriptedApp : public orn::APPLICATION {
 public:
  std::vector<std::uint32_t> periods;
  std::size_t next = 0;
  std::uint32_t MeasureFrameTime(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    return next < periods.size() ? periods[next++] : 0;
  }
};

struct StepRecorder : ornp::HDL_TIMER {
  std::vector<float> steps;
  StepRecorder() : ornp::HDL_TIMER(100, ornp::getTimerCollection()) {}
  void OnTimer(float step) override { steps.push_back(step); }
};

struct ActivationCounter : ornp::HDL_WND_MESSAGE {
  int activated = 0;
  int deactivated = 0;
  ActivationCounter() : ornp::HDL_WND_MESSAGE(ornp::getWndMessageCollection()) {}
  void OnAppActivate() override { ++activated; }
  void OnAppDeactivate() override { ++deactivated; }
};

class ApplicationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override { ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler")); }
  void TearDown() override {
    app.Shutdown();
    gprj::setDeveloperMode(false);
    gprj::setBackgroundFlag(false);
  }
  ScriptedApp app;
};

TEST(FrameTimingTest, TimeStepTable) {
  struct Case {
    const char* name;
    std::int32_t fixedTime;  // 0: no option
    std::vector<std::uint32_t> periods;
    std::vector<float> steps;
  };
  const Case cases[] = {
      {"first frame, then measured and clamped", 0, {500, 16, 0, 50}, {0.001f, 0.1f, 0.016f, 0.001f}},
      {"fixed time", 16, {500, 500}, {0.016f, 0.016f}},
      {"negative fixed time reads as huge", -1, {1, 1}, {0.1f, 0.1f}},
  };
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedApp app;
    ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler"));
    app.periods = c.periods;
    if (c.fixedTime != 0) {
      vels::addIntOption(nullptr, "FixedTime");
      vels::writeIntOption(nullptr, "FixedTime", c.fixedTime);
    }
    {
      StepRecorder recorder;
      for (std::size_t i = 0; i < c.steps.size(); ++i) app.Frame();
      ASSERT_EQ(recorder.steps.size(), c.steps.size());
      for (std::size_t i = 0; i < c.steps.size(); ++i) EXPECT_FLOAT_EQ(recorder.steps[i], c.steps[i]) << i;
    }
    app.Shutdown();
  }
}

TEST_F(ApplicationTest, SwitchingFixedTimeBackUsesTheLastMeasuredPeriod) {
  app.periods = {20, 40, 40};
  StepRecorder recorder;
  app.Frame();  // the first step; the period is now 20
  app.Frame();  // step 0.02; the period is now 40
  vels::addIntOption(nullptr, "FixedTime");
  vels::writeIntOption(nullptr, "FixedTime", 10);
  app.Frame();  // fixed
  vels::writeIntOption(nullptr, "FixedTime", 0);
  app.Frame();  // the period measured before the switch
  ASSERT_EQ(recorder.steps.size(), 4u);
  EXPECT_FLOAT_EQ(recorder.steps[2], 0.01f);
  EXPECT_FLOAT_EQ(recorder.steps[3], 0.04f);
}

TEST_F(ApplicationTest, FixedTimeRemovedOrAddedAgainTakesEffectNextFrame) {
  app.periods = {30, 30, 30};
  StepRecorder recorder;
  vels::addIntOption(nullptr, "FixedTime");
  vels::writeIntOption(nullptr, "FixedTime", 10);
  app.Frame();  // fixed
  vels::removeOption(nullptr, "FixedTime");
  app.Frame();  // the first measured step
  app.Frame();  // the measured period
  vels::addIntOption(nullptr, "FixedTime");
  vels::writeIntOption(nullptr, "FixedTime", 5);
  app.Frame();
  ASSERT_EQ(recorder.steps.size(), 4u);
  EXPECT_FLOAT_EQ(recorder.steps[0], 0.01f);
  EXPECT_FLOAT_EQ(recorder.steps[2], 0.03f);
  EXPECT_FLOAT_EQ(recorder.steps[3], 0.005f);
}

TEST_F(ApplicationTest, CloseEndsTheLoopAfterTheCurrentFrame) {
  StepRecorder recorder;
  pw::postMessage({pw::mainWindow(), pw::WM_CLOSE, 0, 0});
  app.Run();
  EXPECT_TRUE(app.QuitRequested());
  EXPECT_EQ(recorder.steps.size(), 1u);
  EXPECT_NE(pw::mainWindow(), 0u);  // destroyed only by the shutdown
}

TEST_F(ApplicationTest, ActivationReachesHandlersOncePerChange) {
  ActivationCounter counter;
  auto send = [](std::uint64_t active) { pw::postMessage({pw::mainWindow(), pw::WM_ACTIVATEAPP, active, 0}); };
  send(0);
  send(0);
  app.Frame();
  EXPECT_EQ(counter.deactivated, 1);
  send(1);
  send(1);
  app.Frame();
  EXPECT_EQ(counter.activated, 1);

  gprj::setBackgroundFlag(true);
  send(0);
  app.Frame();
  EXPECT_EQ(counter.deactivated, 1);
}

TEST_F(ApplicationTest, F11QuitsOnlyInDeveloperMode) {
  pw::postMessage({pw::mainWindow(), pw::WM_KEYDOWN, pw::VK_F11, 1});
  app.Frame();
  EXPECT_FALSE(app.QuitRequested());
  gprj::setDeveloperMode(true);
  pw::postMessage({pw::mainWindow(), pw::WM_KEYDOWN, pw::VK_F11, 1});
  app.Frame();
  EXPECT_TRUE(app.QuitRequested());
}

TEST_F(ApplicationTest, TheFileSystemAndTheOptionsLiveFromStartToShutdown) {
  ASSERT_NE(fs::System::GetSystem(), nullptr);
  EXPECT_EQ(std::string(app.ConfigFolder()), std::string(std::getenv("XDG_CONFIG_HOME")) + "/brakkon2");
  // The program folder, the configuration folder, universal names, then the tree's drive.
  ASSERT_EQ(fs::System::GetSystem()->driveCount(), 4);
  EXPECT_EQ(fs::System::FindDrive(app.ConfigFolder()), fs::System::GetDrive(1));
  EXPECT_EQ(fs::System::FindDrive("/scenes/menu/menu.sbf"), fs::System::GetDrive(3));
  ASSERT_TRUE(vels::addOptionGroup("Test"));
  vels::addIntOption("Test", "Kept");
  vels::writeIntOption("Test", "Kept", 5);
  app.Shutdown();
  EXPECT_EQ(fs::System::GetSystem(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(ConfigHome::optionsFile()));

  ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler"));
  std::int32_t kept = 0;
  EXPECT_EQ(vels::getIntOption("Test", "Kept", &kept), 1);
  EXPECT_EQ(kept, 5);
  vels::removeAllOptionGroups();
}

// The program folder of the tests is the game's, with its configuration
// script and its language tables.
TEST_F(ApplicationTest, TheStartUpRunsTheConfigurationScriptAndLoadsTheLanguage) {
  gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  ASSERT_NE(config, nullptr);
  EXPECT_FALSE(config->IsDevMode());
  EXPECT_STREQ(config->GetIniFolder(), app.ConfigFolder());
  EXPECT_STREQ(config->EnumFolder("ScenePath", 0, 0), "/scenes");
  ASSERT_TRUE(gprj::LANGUAGE_IO::isCreated());
  // The game service names the language: the locale's, English for "C".
  EXPECT_STREQ(gprj::LANGUAGE_IO::currentLanguageName(), "english");
  char title[64];
  ASSERT_NE(gprj::LANGUAGE_IO::currentTable(), nullptr);
  EXPECT_STREQ(gprj::LANGUAGE_IO::currentTable()->GetText8(title, sizeof title, 1, 0), "Brakkon 2");
  app.Shutdown();
  EXPECT_EQ(gprj::CONFIG_PARAMS::get(), nullptr);
  EXPECT_FALSE(gprj::LANGUAGE_IO::isCreated());

  ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler -dev"));
  EXPECT_TRUE(gprj::developerMode());
  EXPECT_TRUE(gprj::backgroundFlag());
}

// The first map: in developer mode the one "-map" names, else the menu;
// developer mode without "-map" requests none.
TEST(FirstMapTest, DeveloperModeTakesTheMapOptionAndOtherwiseTheMenu) {
  struct Case {
    const char* args;
    const char* requested;  // null: nothing requested
  };
  const Case cases[] = {
      {"-dev -map harbour", "harbour"},
      {"-dev", nullptr},
      {"-map harbour", "scenes/menu/menu.sbf"},
      {"-dev -map ../harbour", nullptr},  // refused by the loader
      {"-dev -map scenes/../../x.sbf", nullptr},
  };
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ScriptedApp app;
    ASSERT_TRUE(app.Init((std::string("brakkon2 -no_exception_handler -nowindow ") + c.args).c_str()));
    ASSERT_NE(orn::LOADER::Instance(), nullptr);
    EXPECT_EQ(orn::LOADER::Instance()->RequestPending(), c.requested != nullptr);
    if (c.requested) {
      EXPECT_STREQ(orn::LOADER::Instance()->RequestedMap(), c.requested);
    }
    app.Shutdown();
    gprj::setDeveloperMode(false);
    gprj::setBackgroundFlag(false);
  }
}

bool mainWindowShown() {
  return (SDL_GetWindowFlags(static_cast<SDL_Window*>(pw::sdlWindow(pw::mainWindow()))) & SDL_WINDOW_SHOWN) != 0;
}

TEST(MainWindowTest, NoWindowKeepsTheTitleAndNeverShowsTheWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  for (bool hidden : {true, false}) {
    SCOPED_TRACE(hidden);
    ScriptedApp app;
    ASSERT_TRUE(app.Init(hidden ? "brakkon2 -no_exception_handler -nowindow" : "brakkon2 -no_exception_handler"));
    EXPECT_STREQ(pw::mainWindowTitle(), "Brakkon");
    EXPECT_EQ(mainWindowShown(), !hidden);
    app.Frame();
    EXPECT_EQ(mainWindowShown(), !hidden);
    app.Shutdown();
  }
}

// The language's row: French from the locale, through the game service; no
// language object is row 0.
TEST(LanguageRowTest, TheGameServicesLanguagePicksTheRow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  {
    ScriptedApp app;
    ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler -nowindow"));
    EXPECT_STREQ(gprj::LANGUAGE_IO::currentLanguageName(), "french");
    EXPECT_EQ(orn::getLanguageIndex(), 1);
    EXPECT_STREQ(orn::languageName(orn::getLanguageIndex()), "french");
    app.Shutdown();
  }
  unsetenv("LC_ALL");
  EXPECT_EQ(orn::getLanguageIndex(), 0);
  EXPECT_EQ(orn::languageName(6), nullptr);
}

TEST(IdleTest, ClearIdleStopsAtZero) {
  ScriptedApp app;
  EXPECT_EQ(app.ClearIdle(), 0);
  app.SetIdle();
  app.SetIdle();
  EXPECT_EQ(app.ClearIdle(), 1);
}

struct Result {
  std::string output;
  int status;
};

Result runGame(const std::string& env, const std::string& args, const std::string& exe = GAME_EXE) {
  std::string command = "exec env ASAN_OPTIONS=detect_leaks=0 " + env + " " + exe + " " + args + " 2>&1";
  Result r{"", -1};
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) r.output.append(buffer, n);
    r.status = pclose(f);
  }
  return r;
}

// Runs the game and sends it `signal` once it reports its main window: from
// then on the window layer turns the signal into a quit. A game that never
// gets there within a minute, or takes another to end, is killed.
Result runGameUntilSignal(const std::string& env, int signal) {
  constexpr char kWindowLine[] = "The main window uses";
  Result r{"", -1};
  int out[2];
  if (pipe(out) != 0) return r;
  std::string command = "exec env ASAN_OPTIONS=detect_leaks=0 " + env + " " + GAME_EXE + " 2>&1";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool signalled = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[1024];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    r.output.append(buffer, static_cast<std::size_t>(n));
    if (!signalled && r.output.find(kWindowLine) != std::string::npos) {
      kill(pid, signal);
      signalled = true;
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    }
  }
  close(out[0]);
  waitpid(pid, &r.status, 0);
  if (!signalled) r.output += "\n(the game never reported its main window)";
  return r;
}

TEST(GameProcessTest, AWindowThatCannotBeCreatedStopsTheStartUp) {
  Result r = runGame("SDL_VIDEODRIVER=nosuchdriver", "");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 2);
  EXPECT_NE(r.output.find("Can't start application: Runtime error: [Failed to init game components]."),
            std::string::npos)
      << r.output;
  // SDL's own reason comes with it.
  EXPECT_NE(r.output.find("The main window cannot be created: nosuchdriver not available"), std::string::npos)
      << r.output;
}

// An options folder the game cannot write in is reported at start-up, not
// found out when the options are lost at exit.
TEST(GameProcessTest, AnUnusableIniFolderIsReported) {
  Result r = runGame("SDL_VIDEODRIVER=offscreen", "-ini /nonexistent/velconfig -loadtest");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_NE(r.output.find("The configuration folder \"/nonexistent/velconfig\" cannot be used (No such file or "
                          "directory): the options are not kept"),
            std::string::npos)
      << r.output;
}

// SDL falls back to drawing off screen when the display named has no server:
// the game says so instead of running invisibly.
TEST(GameProcessTest, ADisplayWithoutAServerIsReportedWithTheDriverUsed) {
  Result r = runGame("SDL_VIDEODRIVER= WAYLAND_DISPLAY= DISPLAY=:987", "-loadtest");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_NE(r.output.find("The main window uses the \"offscreen\" video driver"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("display \":987\" cannot be reached"), std::string::npos) << r.output;
}

TEST(GameProcessTest, LoadTestEndsWithTheResultOfTheFirstLoad) {
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"-loadtest", 0},                        // the menu beside the program
      {"-dev -map menu -loadtest", 0},
      {"-dev -map harbour -loadtest", 0},      // its props, start camera and script
      {"-dev -map demo -loadtest", 0},         // the demo race level with its cars
      {"-dev -map nosuch -loadtest", 255},     // -1
      {"-dev -map nothere -loadtest", 255},
      {"-dev -map scenes/x.sbf -loadtest", 255},
  };
  for (const Case& c : cases) {
    Result r = runGame("SDL_VIDEODRIVER=offscreen", c.args);
    ASSERT_TRUE(WIFEXITED(r.status)) << c.args << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), c.status) << c.args << r.output;
  }
}

// A program folder with the game archives and the files at the top, and none
// of the loose scenes, geometry or scripts, still loads the menu, the harbour
// and the demo level: the archives are mounted.
TEST(GameProcessTest, TheLevelsLoadFromTheGameArchivesAlone) {
  namespace sf = std::filesystem;
  sf::path built = sf::path(GAME_EXE).parent_path();
  std::string pattern = (built / "archives-only-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  sf::path folder = pattern;
  // A link, not a copy: the program folder is the one the program was started from.
  sf::create_hard_link(GAME_EXE, folder / "brakkon2");
  for (const auto& entry : sf::directory_iterator(built))
    if (entry.path().extension() == ".ga") sf::copy(entry.path(), folder / entry.path().filename());
  sf::copy(built / "config.orn", folder / "config.orn");
  for (const char* tree : {"media", "language"}) sf::copy(built / tree, folder / tree, sf::copy_options::recursive);
  for (const char* args : {"-loadtest", "-dev -map harbour -loadtest", "-dev -map demo -loadtest"}) {
    Result r = runGame("SDL_VIDEODRIVER=offscreen", args, (folder / "brakkon2").string());
    ASSERT_TRUE(WIFEXITED(r.status)) << args << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << args << r.output;
  }
  sf::remove_all(folder);
}

// In developer mode the log names every entry the game started, in order: the
// subsystems' ground, then their ports and hooks.
TEST(GameProcessTest, StartsEveryBuiltSubsystem) {
  Result r = runGame("SDL_VIDEODRIVER=offscreen", "-dev -map menu -loadtest");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
  const char* started[] = {
      "the vehicle kit's action kind and wheel collides",
      "the break-off parts",
      "the statistics display",
      "the widgets' pick list and ports",
      "the movie port",
      "the developer keys",
      "the vehicles' controllers and cameras",
      "the computer drivers",
      "the flash movie importer",
      "the volume checker's switch",
      "the occlusion port",
      "the multiplayer race's ports",
      "the level's sparks and trails",
      "the frame renderer's port",
  };

  std::size_t at = 0;
  for (const char* name : started) {
    std::size_t found = r.output.find(std::string("Started ") + name + "\n", at);
    ASSERT_NE(found, std::string::npos) << name << " (in order)\n" << r.output;
    at = found;
  }
  EXPECT_EQ(r.output.find("The game could not create"), std::string::npos) << r.output;
}

class GameSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(GameSignalTest, EndsTheGameThroughItsShutdown) {
  Result r = runGameUntilSignal("SDL_VIDEODRIVER=offscreen", GetParam());
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Signals, GameSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) -> std::string {
                           return info.param == SIGINT ? "INT" : "TERM";
                         });

}  // namespace
