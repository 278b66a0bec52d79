// The level's script: its path from the loader's request and its run when the
// scene is in, through the module loader over a folder of test scripts.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/gprj/hdl_map_init.h"
#include "core/tests/log_capture.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "fs/tests/temp_dir.h"
#include "game/level/tests/level_fixture.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"

namespace {

// The path is "levels/" (7 characters), the name, and "/script.lua" (11). A name of 13 makes 31,
// or 32 with the closing zero, and still fits; one of 14 needs 33 and is refused. A request with
// an empty name or without the folder and file pair is refused too.
TEST(LevelScriptPath, IsTheLevelNameOfTheRequestBounded) {
  struct Case {
    const char* request;
    const char* path;  // null: refused
  } cases[] = {
      {"scenes/track1/track1.sbf", "levels/track1/script.lua"},
      {"scenes/abcdefghijklm/abcdefghijklm.sbf", "levels/abcdefghijklm/script.lua"},
      {"scenes/abcdefghijklmn/abcdefghijklmn.sbf", nullptr},
      {"scenes/track1", nullptr},
      {"scenes//x.sbf", nullptr},
      {"track1.sbf", nullptr},
  };
  for (const Case& c : cases) {
    char out[game::kScriptPathCapacity];
    EXPECT_EQ(game::buildLevelScriptPath(c.request, out), c.path != nullptr) << c.request;
    // The buffer starts uninitialised, so this also checks that a refusal writes an empty string
    // instead of leaving it untouched.
    EXPECT_STREQ(out, c.path ? c.path : "") << c.request;
  }
}

class LevelScriptTest : public level_test::LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    ASSERT_TRUE(fs::async::MountTable::create());
    // Both folders share one prefix, so the test's level scripts are found beside the game's own.
    // Both must be mounted before the script system starts, because it reads through them.
    mount(dir.path(), "/scripts/");
    mount(SCRIPT_DATA_DIR, "/scripts/");
    ASSERT_TRUE(lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize));
    ASSERT_TRUE(gprj::createMapInitCollection());
  }
  // Runs from the last user down: the level, then the map collection, then the scripts, and the
  // mount table only once nothing reads through it.
  void TearDown() override {
    game::Level::destroy();
    gprj::destroyMapInitCollection();
    lua::system::shutdown();
    fs::async::MountTable::destroy();
    LevelFixture::TearDown();
  }
  void mount(const std::string& folder, const char* prefix) {
    auto driver = fs::async::win32::createWin32PathDriver(2, folder.c_str(), false);
    ASSERT_TRUE(driver && fs::async::MountTable::get()->mount(driver, prefix));
  }
  // The folders are created first because opening a file for writing doesn't make them. The stream
  // is a temporary that closes at the end of its statement, so the text is on disk before any
  // load.
  void writeScript(const std::string& level, const std::string& text) {
    std::filesystem::path folder = std::filesystem::path(dir.path()) / "levels" / level;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "script.lua") << text;
  }
  // Gives an empty string for a global that isn't set, since lua_tostring returns null for nil.
  // The text is copied before the pop, as Lua may free the string once it has left the stack.
  std::string global(const char* name) {
    lua::vm::State* state = lua::system::mainState();
    lua_getglobal(state->luaState(), name);
    const char* text = lua_tostring(state->luaState(), -1);
    std::string value = text ? text : "";
    lua_pop(state->luaState(), 1);
    return value;
  }
  // Through the collection, as the loader's two stages call it.
  std::int32_t load(const char* path) {
    gprj::HDL_MAP_INIT_COLLECTION* maps = gprj::getMapInitCollection();
    // The first stage is expected to succeed for every path, even one whose script can't load.
    // Only the second stage's result is returned, as that is where the script's path is built and
    // the script runs.
    EXPECT_EQ(maps->InitMap(path), gprj::kMapInitSuccess);
    return maps->MapLoaded(path);
  }

  TempDir dir;
};

TEST_F(LevelScriptTest, TheSceneOfALevelRunsItsScript) {
  writeScript("track1", "_G.ranLevel = 'track1'\n");
  game::Level& level = makeLevel(true);
  EXPECT_EQ(load("scenes/track1/track1.sbf"), gprj::kMapInitSuccess);
  EXPECT_EQ(global("ranLevel"), "track1");
  EXPECT_STREQ(level.scriptPath(), "levels/track1/script.lua");
  EXPECT_TRUE(level.isRunning());
  EXPECT_NE(game::PhysicsWorld::get()->world(), nullptr);
  // The level has to be the world's step listener, or its work in each fixed step would not run.
  EXPECT_EQ(game::PhysicsWorld::get()->stepListener(), &level);
  // The wiring ran the one tick of the loaded level before the script.
  EXPECT_TRUE(log.has("vehicle 0"));
}

TEST_F(LevelScriptTest, ANameOfThirteenCharactersLoadsAndFourteenFailWithAMessage) {
  writeScript("abcdefghijklm", "_G.ranLevel = 'thirteen'\n");
  writeScript("abcdefghijklmn", "_G.ranLevel = 'fourteen'\n");
  game::Level& level = makeLevel(true);
  EXPECT_EQ(load("scenes/abcdefghijklm/abcdefghijklm.sbf"), gprj::kMapInitSuccess);
  EXPECT_EQ(global("ranLevel"), "thirteen");
  // The first map is unloaded and released before the next one is loaded through the same
  // collection and level.
  gprj::getMapInitCollection()->UnloadMap();
  gprj::getMapInitCollection()->ReleaseMap();
  // Made after the first load, so the captured text holds only the messages of the failing one.
  testing_output::LogCapture capture{"Level"};
  EXPECT_EQ(load("scenes/abcdefghijklmn/abcdefghijklmn.sbf"), gprj::kMapInitFailed);
  // Still the first script's value, so the script with the longer name never ran, although its
  // file exists.
  EXPECT_EQ(global("ranLevel"), "thirteen");
  EXPECT_NE(capture.text().find("abcdefghijklmn"), std::string::npos) << capture.text();
  EXPECT_NE(capture.text().find("does not fit"), std::string::npos) << capture.text();
  EXPECT_FALSE(level.isRunning());
}

TEST_F(LevelScriptTest, AFailingOrMissingScriptUndoesTheStage) {
  // Sets a global before it raises the error. That proves the script started and separates a
  // script that fails midway from one that isn't found.
  writeScript("broken", "_G.ranBefore = 'yes'\nerror('the level script breaks')\n");
  game::Level& level = makeLevel(true);
  for (const char* path : {"scenes/broken/broken.sbf", "scenes/missing/missing.sbf"}) {
    testing_output::LogCapture capture{"Level"};
    EXPECT_EQ(load(path), gprj::kMapInitFailed) << path;
    EXPECT_FALSE(level.isRunning()) << path;
    // The first stage had already made the world, so a failed second stage has to take it down
    // again.
    EXPECT_EQ(game::PhysicsWorld::get()->world(), nullptr) << path;
    EXPECT_FALSE(level.IsLoadedDone()) << path;
    // No UnloadMap is called here, because the failed stage has undone itself. The release readies
    // the collection for the next path.
    gprj::getMapInitCollection()->ReleaseMap();
  }
  // Undoing the stage covers the level and its world, not what the script did to the Lua state
  // before it failed.
  EXPECT_EQ(global("ranBefore"), "yes");
}

}  // namespace
