/*
 * Checks how the script environment is brought up: what initScripts runs and in which order, that
 * a failing step is logged while the rest goes on, and that a restarted state works by itself.
 * Most of the tests call start() themselves and then, as the case needs, registerAll for the
 * bindings alone or initScripts, which also runs main and game_code_init. The last test leaves
 * even the start to startLevelScripts.
 */
#include "bindings/root.h"
#include "bindings/scheme/scheme.h"
#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "script/lua/system/script_system.h"
#include "script/tests/script_fixture.h"

namespace {

class RootTest : public scripttest::ScriptTest {};

// The replaced create_import_cached adds 'main ' only if gcticker already exists, so the wrong
// order would leave just 'import ', and a second call would show as a second 'import '.
TEST_F(RootTest, InitScriptsCallsMainThenGameCodeInit) {
  start();
  // main, defined by the bindings' chunks, starts the garbage-collection ticker.
  ASSERT_TRUE(run("order = '' create_import_cached = function(env, req) "
                  "order = order .. (gcticker and 'main ' or '') .. 'import ' return env end"));
  int top = lua_gettop(L());
  orn::luawrap::initScripts(state());
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(eval("order"), "main import ");
  EXPECT_EQ(eval("type(import)"), "function");
  EXPECT_EQ(eval("platform .. ' ' .. configuration"), "linux master");
}

TEST_F(RootTest, AFailingMainIsReportedAndTheRestRuns) {
  start();
  // main's own logMessage takes the report to the sink.
  testing_output::LogCapture sink(nullptr, vel::MSG_DEBUG);
  ASSERT_TRUE(run("gcinfo = nil"));
  orn::luawrap::initScripts(state());
  EXPECT_NE(sink.text().find("attempt to call global 'gcinfo'"), std::string::npos) << sink.text();
  // The prelude's own import, through game_code_init.
  EXPECT_EQ(eval("import == create_import_cached()"), "true");
}

TEST_F(RootTest, ARestartWorksOnTheNewStateOnly) {
  start();
  orn::luawrap::initScripts(state());
  ASSERT_TRUE(run("v = math.Vector3.new_local() v.x = 2"));
  lua::system::shutdown();
  start();
  orn::luawrap::initScripts(state());
  EXPECT_EQ(eval("v"), "nil");
  // w's metatable is compared with the class table the new state holds, so one left from the first
  // state would not pass.
  ASSERT_TRUE(run("w = math.Vector3.new_local() w.y = 4"));
  EXPECT_EQ(eval("getmetatable(w) == math.Vector3 and w.y"), "4");
}

TEST_F(RootTest, NamespaceChainsAnswerWhatIsNoRawField) {
  start();
  orn::luawrap::registerAll(L());
  // With both raw fields gone, the two answers below have to come from the namespaces' __index.
  ASSERT_TRUE(run("bitops.OR = nil isVoidPtrNull = nil"));
  EXPECT_EQ(eval("bitops.OR(1, 2)"), "3");
  EXPECT_EQ(eval("isVoidPtrNull(nil)"), "true");
  EXPECT_EQ(eval("type(rawget(_G, '__index'))"), "function");
  EXPECT_EQ(eval("bitops.nothing"), "nil");
}

TEST_F(RootTest, AFailingChunkReachesTheLog) {
  start();
  captureLogMessage();
  const char chunk[] = "error('broken chunk')";
  // sizeof counts the literal's closing zero, which is no part of the chunk's text.
  bindings::scheme::runChunk(L(), chunk, sizeof chunk - 1, "broken.lua");
  EXPECT_NE(eval("logged[1].text").find("broken.lua:1: broken chunk"), std::string::npos);
  EXPECT_NE(eval("logged[1].text").find("stack traceback"), std::string::npos);
}

TEST_F(RootTest, TheLevelsStartStartsTheScriptsAndTheSystemShutdownStopsThem) {
  // startLevelScripts starts the state itself, so the script folder is filled first and start() is
  // not called.
  dir.write("main.lua", "");
  orn::luawrap::startLevelScripts();
  ASSERT_NE(state(), nullptr);
  EXPECT_EQ(eval("type(math.Vector4) .. ' ' .. type(import)"), "table function");
  lua::system::shutdown();
  EXPECT_EQ(lua::system::mainState(), nullptr);
}

}  // namespace
