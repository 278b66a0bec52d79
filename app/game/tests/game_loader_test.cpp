/*
 * Drives the game's level loader frame by frame, by console command and by direct call, and checks
 * which map requests it takes and when their work happens. A request is only noted at first; a
 * later frame takes it up, and the load then advances step by step until the loader is idle at
 * step 56. A recording subclass logs the level's set-up and release and can keep the loader busy.
 * The log and the busy count are globals, reset before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game/orn/loader.h"
#include "scene/import_profiler.h"
#include "scene/loader_class.h"
#include "scene/sbf_loader_fast.h"
#include "loader_fixture.h"

namespace {

using loadertest::Log;
using loadertest::LoaderTest;

// Global because the loader is created by type, without arguments, so a test has no other way to
// hand it a log.
Log gEntryCalls;
int gBusyFrames = 0;

// The game loader whose level share is written down (scripts first, then
// sound) and whose own loads are busy for a while.
class RecordingLoader final : public orn::LOADER {
 protected:
  // Both entries come from one call, so the log shows when this hook ran and how often, not two
  // separate stages.
  void SetUpLevel() override {
    gEntryCalls.push_back("scripts start");
    gEntryCalls.push_back("sound set-up");
  }
  void ReleaseLevel() override {
    gEntryCalls.push_back("sound release");
    gEntryCalls.push_back("scripts stop");
  }
  // True while frames are left, using up one per call: a count of 3 gives true three times, then
  // false. The first test keeps the count from falling below zero.
  bool AdvanceLoading(float) override { return gBusyFrames > 0 && gBusyFrames-- > 0; }
};

class GameLoaderTest : public LoaderTest {
 protected:
  // The base fixture comes first, since the loader is created on top of its collections and file
  // system. Only the forest scene exists on disk; a test that loads another one to the end must
  // write it.
  void SetUp() override {
    LoaderTest::SetUp();
    gEntryCalls.clear();
    gBusyFrames = 0;
    ASSERT_TRUE(orn::LOADER::Create<RecordingLoader>());
    writeScene("scenes/forest/forest.sbf");
  }
  // The loader goes before the base fixture takes down what it runs on. The profiler switch is put
  // back because a test may have left it on.
  void TearDown() override {
    orn::LOADER::Destroy();
    sbf2::importProfilerSwitch(false);
    LoaderTest::TearDown();
  }
  // Dereferences the instance unchecked, so it must not be used once a test has destroyed the
  // loader.
  static orn::LOADER& loader() { return *orn::LOADER::Instance(); }
  static void frame() { loader().OnTimer(0.01f); }
  static int framesUntilIdle() { return runUntilIdle(loader()); }
  // The request starts in the next frame; then the loader runs until idle.
  static void load(const char* map) {
    ASSERT_TRUE(loader().LoadMap(map));
    frame();
    framesUntilIdle();
    ASSERT_EQ(loader().Step(), 56);
  }
};

// Answer 0 means accepted, 1 refused and 2 that the first word is no known command. The command
// word ignores case, a bare name expands to scenes/NAME/NAME.sbf, and a name with an extension is
// taken as the path itself.
TEST_F(GameLoaderTest, MapAnswers) {
  struct Case {
    std::string line;
    std::int32_t answer;
    const char* level;  // the level the next frame starts, or null
    const char* entry;
    int menu;
  };
  // The longest name that fits: "scenes/" + 121 + "/" + 121 + ".sbf" makes 254 characters. One
  // more letter counts twice and gives 256, which is refused.
  const std::string longName(121, 'n');
  const Case cases[] = {
      {"Map forest", 0, "scenes/forest/forest.sbf", "LevelEntry", 0},
      {"mAP MenuMain Anything", 0, "scenes/MenuMain/MenuMain.sbf", "MenuEntry", 1},
      {"Map menuPause", 0, "scenes/menuPause/menuPause.sbf", "MenuEntry", 1},
      {"Map forest Start", 0, "scenes/forest/forest.sbf", "Start", 0},
      {"Map scenes/test/level.sbf", 0, "scenes/test/level.sbf", "LevelEntry", 0},
      {"Map \"two words\"", 0, "scenes/two words/two words.sbf", "LevelEntry", 0},
      {"Map " + longName, 0, nullptr, nullptr, 0},
      {"Map", 1, nullptr, nullptr, 0},
      {"Map a b c", 1, nullptr, nullptr, 0},
      {"Map ../forest", 1, nullptr, nullptr, 0},
      {"Map x..", 1, nullptr, nullptr, 0},
      {"Map a..b", 0, "a..b", "LevelEntry", 0},  // a path with the extension "b"
      {"Map scenes/forest", 1, nullptr, nullptr, 0},
      {"Map scenes\\forest", 1, nullptr, nullptr, 0},
      {"Map scenes/../../etc/x.sbf", 1, nullptr, nullptr, 0},
      {"Map ..\\x.sbf", 1, nullptr, nullptr, 0},
      {"Map \"\"", 1, nullptr, nullptr, 0},
      {"Map " + longName + "n", 1, nullptr, nullptr, 0},  // its scene path would not fit
      {"Map " + std::string(252, 'p') + ".sbf", 1, nullptr, nullptr, 0},
      {"Map forest " + std::string(64, 'e'), 1, nullptr, nullptr, 0},
      {"Map forest " + std::string(63, 'e'), 0, "scenes/forest/forest.sbf", nullptr, 0},
      {"Mapping forest", 2, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command(c.line), c.answer) << c.line;
    if (c.answer != 0) {
      // A refused line must leave no request behind, or the next case would be refused for the
      // wrong reason.
      EXPECT_FALSE(loader().RequestPending()) << c.line;
      continue;
    }
    frame();
    EXPECT_FALSE(loader().RequestPending()) << c.line;
    if (c.level) {
      EXPECT_STREQ(loader().GetMapRequest().levelPath, c.level) << c.line;
    }
    if (c.entry) {
      EXPECT_STREQ(loader().GetMapRequest().entryName, c.entry) << c.line;
    }
    EXPECT_EQ(loader().GetMapRequest().menuFlag, c.menu) << c.line;
    // Back to idle before the next case, because the command is refused while a level loads.
    loader().UnloadLevel();
    framesUntilIdle();
  }
}

// No frame runs in between, so the first request is still pending and must survive both refusals.
TEST_F(GameLoaderTest, ASecondMapInOneFrameIsRefused) {
  EXPECT_EQ(command("Map forest"), 0);
  EXPECT_EQ(command("Map desert"), 1);
  EXPECT_FALSE(loader().RequestMap("desert", nullptr));
  EXPECT_STREQ(loader().RequestedMap(), "forest");
}

TEST_F(GameLoaderTest, MapWhileALevelLoadsIsRefused) {
  ASSERT_TRUE(loader().LoadMap("forest"));
  frame();
  frame();
  ASSERT_EQ(loader().State(), gprj::LOADER::kLoading);
  EXPECT_EQ(command("Map forest"), 1);
  EXPECT_FALSE(loader().RequestPending());
}

// Unlike the command, a direct call during a load is kept, but there is room for one only. The
// current request stays "forest" until the frame after the loader falls idle.
TEST_F(GameLoaderTest, LoadMapDuringALoadIsKeptAndStartsAfterIt) {
  writeScene("scenes/desert/desert.sbf");
  ASSERT_TRUE(loader().LoadMap("forest"));
  frame();
  frame();
  ASSERT_EQ(loader().State(), gprj::LOADER::kLoading);
  EXPECT_TRUE(loader().LoadMap("desert"));
  EXPECT_FALSE(loader().LoadMap("swamp"));  // one is pending
  framesUntilIdle();
  EXPECT_STREQ(loader().GetMapRequest().levelPath, "scenes/forest/forest.sbf");
  EXPECT_TRUE(loader().RequestPending());
  frame();
  EXPECT_FALSE(loader().RequestPending());
  EXPECT_STREQ(loader().GetMapRequest().levelPath, "scenes/desert/desert.sbf");
  // The wait gives up at 500 frames, so a smaller count proves that the loader really became idle.
  EXPECT_LT(framesUntilIdle(), 500);
  EXPECT_EQ(loader().Step(), 56);
  EXPECT_STREQ(loader().ScenePath(), "scenes/desert/desert.sbf");
}

TEST_F(GameLoaderTest, ScriptsAndSoundStartAFrameLateAndStopInReverse) {
  ASSERT_TRUE(loader().LoadMap("forest"));
  frame();  // the request starts: unload step 0
  for (int i = 0; i < 4; ++i) frame();  // load steps 0 to 3
  EXPECT_EQ(loader().Step(), 4);
  frame();
  EXPECT_EQ(loader().Step(), 4);  // waits one frame
  EXPECT_TRUE(gEntryCalls.empty());
  frame();
  // Step 4 takes two frames: the first only waits, the second makes the set-up call and moves on
  // to step 5.
  EXPECT_EQ(loader().Step(), 5);
  EXPECT_EQ(gEntryCalls, (Log{"scripts start", "sound set-up"}));
  framesUntilIdle();
  gEntryCalls.clear();
  loader().UnloadLevel();
  framesUntilIdle();
  EXPECT_EQ(gEntryCalls, (Log{"sound release", "scripts stop"}));
}

// The three busy frames leave the request pending and the loader idle; the fourth finds the count
// used up and starts the load.
TEST_F(GameLoaderTest, ABusyLoadingEntryHoldsTheLoaderBack) {
  ASSERT_TRUE(loader().LoadMap("forest"));
  gBusyFrames = 3;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(loader().RequestPending());
  EXPECT_EQ(loader().State(), gprj::LOADER::kIdle);
  frame();
  EXPECT_FALSE(loader().RequestPending());
  EXPECT_EQ(loader().State(), gprj::LOADER::kLoading);
}

// The load leaves the count of 2 alone. The first unload frame lowers it to 1, and it is 0 by the
// time the loader is idle.
TEST_F(GameLoaderTest, TheUnloadLowersTheIdleCounterToZeroFirst) {
  app.SetIdle();
  app.SetIdle();
  load("forest");
  EXPECT_EQ(app.IdleCount(), 2);
  loader().UnloadLevel();
  frame();  // unload step 56
  EXPECT_EQ(app.IdleCount(), 1);
  framesUntilIdle();
  EXPECT_EQ(app.IdleCount(), 0);
}

// The request holds the full scene path rather than the short name the level was loaded by.
TEST_F(GameLoaderTest, ReloadMapRequestsTheCurrentLevel) {
  load("forest");
  EXPECT_TRUE(orn::LOADER::ReloadMap());
  EXPECT_STREQ(loader().RequestedMap(), "scenes/forest/forest.sbf");
}

// The argument is compared as text, not as a number: "1" is accepted but "01" is refused.
TEST_F(GameLoaderTest, ImporterProfilerWords) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"ImporterProfiler", 0},     {"importerprofiler on", 0}, {"ImporterProfiler ON", 0},
      {"ImporterProfiler 1", 0},   {"ImporterProfiler off", 0}, {"ImporterProfiler Off", 0},
      {"ImporterProfiler 0", 0},   {"ImporterProfiler yes", 1}, {"ImporterProfiler 01", 1},
      {"ImporterProfiler on 1", 1}, {"ImporterProfilers", 2},
  };
  for (const auto& [line, answer] : cases) EXPECT_EQ(command(line), answer) << line;
}

TEST_F(GameLoaderTest, TheImporterProfilerCountsImportsByType) {
  testing_output::LogCapture reports("sbf");
  ASSERT_EQ(command("ImporterProfiler"), 0);
  EXPECT_NE(reports.text().find("import profiler: no section imported"), std::string::npos);
  ASSERT_EQ(command("ImporterProfiler on"), 0);
  load("forest");
  // Switching off keeps the counts, so the report that follows still has the one section of the
  // written scene.
  ASSERT_EQ(command("ImporterProfiler off"), 0);
  ASSERT_EQ(command("ImporterProfiler"), 0);
  EXPECT_NE(reports.text().find("import profiler: \"Mesh\" 1 sections"), std::string::npos) << reports.text();
}

TEST_F(GameLoaderTest, SceneFileCommandsAreRefusedInTheGame) {
  load("forest");
  // Scene loaders join the class only when asked to.
  ASSERT_TRUE(sbf2::LOADER_CLASS::instance()->addLoader(gprj::LOADER::GetSBFLoader()->loader()));
  // Starts at 9 so that the 0 expected below can only have been written by the search, which also
  // ignores case.
  std::uint8_t index = 9;
  ASSERT_EQ(sbf2::LOADER_CLASS::instance()->FindLoader("FOREST.SBF", &index, 3), gprj::LOADER::GetSBFLoader());
  EXPECT_EQ(index, 0);
  // Refused with 1 whether or not the arguments are well formed and the file is known.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"LoadSbfFile forest.sbf 3", 1}, {"LoadSbfFile none.dat 3", 1},
      {"LoadSbfFile forest.sbf", 1},    {"UnLoadSbfFile forest.sbf", 1}, {"unloadsbffile none.dat", 1},
      {"UnLoadSbfFile forest.sbf 1", 1}, {"LoadSbf forest.sbf 1", 2},
  };
  for (const auto& [line, answer] : cases) EXPECT_EQ(command(line), answer) << line;
}

TEST_F(GameLoaderTest, TheGameLoaderOwnsTheLoaderClassAndIsTheFrameworksLoader) {
  EXPECT_EQ(gprj::LOADER::Instance(), orn::LOADER::Instance());
  EXPECT_NE(sbf2::LOADER_CLASS::instance(), nullptr);
  // The fixture destroys the loader again afterwards, so a second call has to be harmless.
  orn::LOADER::Destroy();
  EXPECT_EQ(sbf2::LOADER_CLASS::instance(), nullptr);
  EXPECT_EQ(gprj::LOADER::Instance(), nullptr);
  EXPECT_EQ(command("Map forest"), 1);  // no loader
  EXPECT_FALSE(orn::LOADER::ReloadMap());
}

TEST_F(GameLoaderTest, AMissingNameRequestsNothing) {
  EXPECT_FALSE(loader().RequestMap(nullptr, nullptr));
  EXPECT_FALSE(loader().RequestMap("", "Entry"));
  EXPECT_FALSE(loader().RequestPending());
}

}  // namespace
