// The engine bindings as scripts see them: base functions, the log roads, the
// application objects, the level loader and the configuration service.
#include <string>

#include "app/game/gprj/config_params.h"
#include "app/game/gprj/loader_instance.h"
#include "app/gprj/config_flags.h"
#include "app/gprj/framework_instance.h"
#include "app/vel/application_instance.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "bindings/root.h"
#include "core/tests/log_capture.h"
#include "fs/drives/system.h"
#include "script/tests/script_fixture.h"

namespace {

// Both members are text. value is what eval gives for the expression, so numbers, booleans and nil
// are written the way Lua prints them.
struct Case {
  const char* expression;
  const char* value;
};

class EngineTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The state has to be running before registerAll, which is handed L().
    start();
    orn::luawrap::registerAll(L());
  }
  // pcall answers false and then the error value, and select(2, ...) keeps the second, so eval
  // returns the error text. The code sits in a function body, which lets a test pass statements
  // such as assignments.
  std::string failure(const std::string& code) { return eval("select(2, pcall(function() " + code + " end))"); }
  // Takes a pair of pointers because the tables differ in length; the expression is streamed so
  // that a failing row names itself.
  void expectAll(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) EXPECT_EQ(eval(c->expression), c->value) << c->expression;
  }
};

// The framework layer alone, counting its quit calls.
class TestApp : public gprj::APPLICATION_BASE {
 public:
  bool Init(const char*) override { return true; }
  void Shutdown() override {}
  void ShowStartupError(const char*) override {}
  // The counter lets a test tell one quit notice from none or several.
  void OnQuit() override { ++quits; }
  int quits = 0;
};

// Takes every request it is given and writes it down.
class RecordingLoader : public gprj::LOADER {
 public:
  // Appends "map|entry " and accepts, so requests keeps the calls in order. A null pointer is
  // written as (none), which tells it apart from an empty string.
  bool RequestMap(const char* map, const char* entry) override {
    requests += std::string(map ? map : "(none)") + "|" + (entry ? entry : "(none)") + " ";
    return true;
  }
  bool LoadSbfFile(sbf2::SBF_LOADER_FAST*, std::uint8_t, std::int32_t) override { return false; }
  bool UnloadSbfFile(sbf2::SBF_LOADER_FAST*, std::uint8_t) override { return false; }
  bool OnLoadStep14() override { return true; }
  void OnUnloadStep14() override {}
  std::string requests;
};

TEST_F(EngineTest, BaseFunctionsKeepTheirIntegerRules) {
  // A light user data holding a null address is a Lua value other than nil, so isVoidPtrNull has
  // to look at the address as well.
  lua_pushlightuserdata(L(), nullptr);
  lua_setglobal(L(), "nullPointer");
  // Fractions are dropped: 1.9 becomes 1, and 1 | 2 is 3. 2^24 + 1 has no exact single-precision
  // value and comes out as 16777216; likewise four channels of 255 make 4294967295, which becomes
  // 4294967296. sum adds signed bytes, 97 + 98 + 99 = 294 and '\255' as -1, and a count past the
  // string's end adds nothing. color puts its last argument lowest, 1 * 65536 + 2 * 256 + 3 =
  // 66051, and does not mask it, so 256 spills into the next channel.
  const Case cases[] = {
      {"bitops.NOT(0)", "-1"},
      {"bitops.OR(1.9, 2)", "3"},
      {"bitops.AND(-1, 255)", "255"},
      {"bitops.XOR(5, 5)", "0"},
      {"bitops.OR(2^24 + 1, 0)", "16777216"},
      {"sum('abc', 3)", "294"},
      {"sum('\\255', 1)", "-1"},
      {"sum('abc', 10)", "294"},
      {"sum('abc', 0)", "0"},
      {"sum('abc', -2)", "0"},
      {"sum(nil, 3)", "0"},
      {"color(0, 1, 2, 3)", "66051"},
      {"color(0, 0, 1, 0)", "256"},
      {"color(0, 0, 0, 256)", "256"},
      {"color(255, 255, 255, 255)", "4294967296"},
      {"isVoidPtrNull(nil)", "true"},
      {"isVoidPtrNull(nullPointer)", "true"},
      {"isVoidPtrNull(math.Vector3.new_local())", "false"},
  };
  expectAll(std::begin(cases), std::end(cases));
}

TEST_F(EngineTest, MessageLevelsAndThePathLimitAreConstants) {
  // The rawget row pins down that a constant is not stored in the vel table itself: a plain index
  // finds it, a raw one gives nil.
  const Case cases[] = {
      {"vel.MSG_FATAL", "0"},  {"vel.MSG_CRITICAL", "1"}, {"vel.MSG_ERROR", "2"},
      {"vel.MSG_WARNING", "3"}, {"vel.MSG_REPORT", "4"},   {"vel.MSG_INFO", "5"},
      {"vel.MSG_DEBUG", "6"},  {"vel.MSG_LOG_MAX", "7"},  {"vel.MSG_LOG_DEFAULT_LEVEL == vel.MSG_REPORT", "true"},
      {"VEL_MAX_PATH", "260"}, {"rawget(vel, 'MSG_REPORT')", "nil"}, {"type(crt)", "table"},
      {"type(getmetatable(crt))", "table"},
  };
  expectAll(std::begin(cases), std::end(cases));
}

TEST_F(EngineTest, LogRoadsHandTheirTextToTheSinkAsData) {
  testing_output::LogCapture sink(nullptr, vel::MSG_DEBUG);
  testing_output::LogCapture net("lua.net", vel::MSG_DEBUG);
  // The percent signs must come out unchanged, since script text is data and not a format string.
  // The four calls use the levels 2, 3, 4 and 5, so a line can be matched to its call.
  ASSERT_TRUE(run("wioLog(2, '50% %s %n') velLogFileLine('main.lua', 12, 3, 'lua.net', 'lost %d') "
                  "velLogFileLine(nil, -1, 4, nil, 'bare') wioLog(5, nil)"));
  // Stops the test on a wrong count, because the checks below index into lines. The nil text of
  // the last call still has to produce a line.
  ASSERT_EQ(sink.lines.size(), 4u) << sink.text();
  EXPECT_NE(sink.lines[0].find("50% %s %n"), std::string::npos);
  EXPECT_EQ(sink.levels[0], 2u);
  EXPECT_NE(sink.lines[1].find("main.lua:12: lost %d"), std::string::npos);
  // The capture named lua.net sees just the one line sent to that channel, while the one made with
  // nullptr sees all four.
  EXPECT_EQ(net.lines.size(), 1u);
  EXPECT_EQ(sink.levels[1], 3u);
  EXPECT_NE(sink.lines[2].find("bare"), std::string::npos);
  // Without a file name the line number is left out too, so -1 must not show up as a prefix.
  EXPECT_EQ(sink.lines[2].find(":-1"), std::string::npos);
  EXPECT_EQ(sink.levels[3], 5u);
}

TEST_F(EngineTest, TheApplicationAnswersThroughVelApp) {
  vel::APPLICATION app;
  // Before SetupInit the folder is the fallback "." and there is no command line to hand out.
  EXPECT_EQ(eval("vel.App:GetAppFolder()"), ".");
  EXPECT_EQ(eval("vel.App:getCommandLine()"), "nil");
  // The quotes keep "big bay" together, giving four arguments: game at 0, -map at 1, big bay at 2
  // and -dev at 3. Index 4 is therefore past the end, and -dev has no argument after it. FindArg
  // ignores case, so '-DEV' matches.
  app.SetupInit("game -map \"big bay\" -dev");
  const Case cases[] = {
      {"vel.App:getCommandLine():GetNArg()", "4"},
      {"vel.App:getCommandLine():GetArg(2)", "big bay"},
      {"vel.App:getCommandLine():GetArg(4)", "nil"},
      {"vel.App:getCommandLine():FindArg('-DEV')", "true"},
      {"vel.App:getCommandLine():FindArg('-nope')", "false"},
      {"vel.App:getCommandLine():FindNextArg('-map')", "big bay"},
      {"vel.App:getCommandLine():FindNextArg('-dev')", "nil"},
      {"vel.App:GetAppFolder() ~= '.'", "true"},
      {"vel.App:GetMsgTitle()", ""},
  };
  expectAll(std::begin(cases), std::end(cases));
  app.SetupRelease();
}

TEST_F(EngineTest, ExitEndsTheProcessWithTheTruncatedCode) {
  // The threadsafe style runs the test binary anew for the death test, rather than just forking a
  // process that may hold threads. The exit code 3.7 is cut to 3.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vel::APPLICATION app;
  EXPECT_EXIT(run("vel.App:Exit(3.7)"), testing::ExitedWithCode(3), "");
}

TEST_F(EngineTest, VelAppTakesAnApplicationOrNilAndNothingElse) {
  vel::APPLICATION app;
  // The saved handle outlives the assignment of nil, so the same application can be put back
  // afterwards.
  ASSERT_TRUE(run("saved = vel.App vel.App = nil"));
  EXPECT_EQ(vel::gApplication, nullptr);
  EXPECT_EQ(eval("vel.App"), "nil");
  ASSERT_TRUE(run("vel.App = saved"));
  EXPECT_EQ(vel::gApplication, &app);
  EXPECT_NE(failure("vel.App = math.Vector3.new_local()").find("vel.APPLICATION expected"), std::string::npos);
  EXPECT_NE(failure("vel.App = 5").find("a handle expected"), std::string::npos);
  // Both refused assignments must leave the pointer as it was: the type check comes before the
  // write.
  EXPECT_EQ(vel::gApplication, &app);
  // A name without a setter of its own lands in the table as an ordinary field, which rawget can
  // see.
  ASSERT_TRUE(run("vel.extra = 7"));
  EXPECT_EQ(eval("rawget(vel, 'extra')"), "7");
}

TEST_F(EngineTest, TheFrameworkBaseCountsIdleAndQuits) {
  TestApp app;
  ASSERT_TRUE(run("base = gprj.AppBase base:SetIdle() base:SetIdle()"));
  EXPECT_EQ(eval("base:IsIdle()"), "true");
  // Three clears follow two SetIdle calls; the count stops at 0 instead of going to -1, which
  // would swallow the next SetIdle.
  ASSERT_TRUE(run("base:ClearIdle() base:ClearIdle() base:ClearIdle()"));
  EXPECT_EQ(app.IdleCount(), 0);
  EXPECT_EQ(eval("base:IsIdle()"), "false");
  // select('#', ...) counts results, so this tells a function returning nothing from one returning
  // nil.
  EXPECT_EQ(eval("select('#', base:ClearIdle())"), "0");
  ASSERT_TRUE(run("base:setShutdown()"));
  EXPECT_TRUE(app.QuitRequested());
  EXPECT_EQ(app.quits, 1);
  EXPECT_NE(failure("gprj.AppBase = vel.App:getCommandLine() or math.Vector4.new_local()").find("expected"),
            std::string::npos);
  ASSERT_TRUE(run("gprj.AppBase = nil"));
  EXPECT_EQ(gprj::gFramework, nullptr);
  ASSERT_TRUE(run("gprj.AppBase = base"));
  EXPECT_EQ(gprj::gFramework, &app);
}

TEST_F(EngineTest, TheLoaderTakesRequestsAndAnswersWithoutAScene) {
  RecordingLoader loader;
  ASSERT_TRUE(run("l = gprj.pLoaderAddress"));
  EXPECT_EQ(eval("l:LoadScene('Menu', nil)"), "true");
  // With three arguments the last two reach RequestMap, so 'bay' does not appear in the record:
  // "Grid|extra ". With two, the first is the map and the nil entry becomes (none).
  EXPECT_EQ(eval("l:LoadScene('bay', 'Grid', 'extra')"), "true");
  EXPECT_EQ(loader.requests, "Menu|(none) Grid|extra ");
  EXPECT_EQ(eval("l:GetFullName()"), "");
  // Called with a dot and no receiver; without a scene the answer is nil and not an error.
  EXPECT_EQ(eval("gprj.LOADER.GetSBFLoader()"), "nil");
  EXPECT_EQ(eval("l:ForceUnloader()"), "true");
  EXPECT_EQ(loader.State(), gprj::LOADER::kUnloading);
  // Clearing the field resets the program's pointer, but l still refers to the loader and can be
  // assigned back below.
  ASSERT_TRUE(run("gprj.pLoaderAddress = nil"));
  EXPECT_EQ(gprj::gLoader, nullptr);
  EXPECT_EQ(eval("gprj.pLoaderAddress"), "nil");
  EXPECT_NE(failure("gprj.pLoaderAddress = math.Vector2.new_local()").find("gprj.LOADER expected"), std::string::npos);
  ASSERT_TRUE(run("gprj.pLoaderAddress = l"));
  EXPECT_EQ(gprj::gLoader, &loader);
}

class ConfigTest : public EngineTest {
 protected:
  // Adds the services that the configuration bindings need. The registry and the mounted drives
  // exist before CONFIG_PARAMS is created, and TearDown takes the three down in reverse order.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
    vel::COMMAND_LINE commandLine("game -dev");
    ASSERT_TRUE(gprj::CONFIG_PARAMS::create(&commandLine, root.path().c_str()));
  }
  void TearDown() override {
    gprj::CONFIG_PARAMS::destroy();
    fs::System::Destroy();
    vels::destroyRegistry();
    // Both flags are process-wide and outlive CONFIG_PARAMS, so they are put back by hand to keep
    // one test's -dev from reaching the next.
    gprj::setDeveloperMode(false);
    gprj::setBackgroundFlag(false);
    EngineTest::TearDown();
  }
  TempDir root;
};

TEST_F(ConfigTest, FoldersAndFilesOfTheConfiguration) {
  root.write("low/one.txt", "1");
  root.write("high/two.txt", "2");
  gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  ASSERT_TRUE(config->AddFolder("Data", (root / "low").c_str(), 0));
  ASSERT_TRUE(config->AddFolder("Data", (root / "high").c_str(), 0));
  ASSERT_TRUE(config->AddFolder("Data", (root / "elsewhere").c_str(), 1));
  ASSERT_TRUE(run("c = gprj.CONFIG_PARAMS.instance()"));
  // Index 2 is already past the end although three AddFolder calls succeeded. An unknown folder
  // name, a nil name and a missing file give nil, not an error.
  const Case cases[] = {
      {"c:IsDevMode()", "true"},
      {"c:EnumFolder('Data', 2)", "nil"},
      {"c:EnumFolder(nil, 0)", "nil"},
      {"configparams.findFile('Data', 'missing.txt')", "nil"},
      {"configparams.findFile('Other', 'one.txt')", "nil"},
  };
  expectAll(std::begin(cases), std::end(cases));
  // The folder name is matched without regard to case: 'data' finds what was added as 'Data'.
  EXPECT_EQ(eval("c:EnumFolder('data', 1)"), root / "high");
  ASSERT_TRUE(run("a = configparams.findFile('Data', 'one.txt') b = configparams.findFile('Data', 'two.txt')"));
  EXPECT_EQ(eval("a"), root / "low/one.txt");
  EXPECT_EQ(eval("b"), root / "high/two.txt");
  // Removes the raw field to show that the lookup behind the table still supplies the function.
  ASSERT_TRUE(run("rawset(configparams, 'findFile', nil)"));
  EXPECT_EQ(eval("configparams.findFile('Data', 'one.txt') == a"), "true");
}

TEST_F(ConfigTest, TheLoadersSceneFileIsTheProgramsAndNeedsNoReceiver) {
  // The content is no scene; the test goes no further than the step that settles the path.
  root.write("scenes/bay.sbf", "not read here");
  ASSERT_TRUE(gprj::CONFIG_PARAMS::get()->AddFolder(gprj::LOADER::kSceneFolder, (root / "scenes").c_str(), 0));
  RecordingLoader loader;
  ASSERT_TRUE(loader.StartLevelLoad(false, "bay.sbf", nullptr));
  // This step looks the name up in the scene folder added above; GetFullName then gives the full
  // path.
  ASSERT_EQ(loader.SetScenePath(), gprj::kStepDone);
  // The dot call passes no receiver and the colon call passes the class table; both must reach the
  // same static function.
  EXPECT_EQ(eval("gprj.LOADER.GetSBFLoader() ~= nil and gprj.LOADER:GetSBFLoader() ~= nil"), "true");
  EXPECT_EQ(eval("getmetatable(gprj.LOADER.GetSBFLoader()) == sbf2.SBF_LOADER_FAST"), "true");
  // The script holds a handle to a program-owned object, so delete must be refused with an error.
  EXPECT_NE(failure("gprj.LOADER.GetSBFLoader():delete()").find("the program owns"), std::string::npos);
  EXPECT_EQ(eval("gprj.pLoaderAddress:GetFullName()"), root / "scenes/bay.sbf");
}

}  // namespace
