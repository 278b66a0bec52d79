/*
 * Checks how Lua modules are found, run and cached: by require, by loadAndImport and import, and
 * by the developer redirect, where a ".debug" file beside a module names a host file to run
 * instead. The fixture tests write modules into a temporary tree, start the interpreter, and read
 * what the modules left in globals. Developer mode has to be set before the interpreter starts.
 * The last test does without the fixture and builds its mounts by hand, because it depends on the
 * command line.
 */
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/gprj/config_flags.h"
#include "core/vel/process_arguments.h"
#include "script/lua/system/module_loader.h"
#include "script_fixture.h"

namespace {

using lua::system::moduleLoader;
using scripttest::ScriptTest;

class ModuleLoaderTest : public ScriptTest {};

TEST_F(ModuleLoaderTest, RequireReadsTheModuleBelowTheRoot) {
  // The chunk's "..." is the name that require passes in. The counter tells a fresh run from a
  // result served out of package.loaded.
  dir.write("ui/menu/main.lua", "menuLoaded = (menuLoaded or 0) + 1 return { name = ... }");
  start();
  ASSERT_TRUE(run("menu = require 'ui.menu.main'"));
  EXPECT_EQ(eval("menuLoaded"), "1");
  EXPECT_EQ(eval("menu.name"), "ui.menu.main");
  ASSERT_TRUE(run("require 'ui.menu.main'"));
  EXPECT_EQ(eval("menuLoaded"), "1");
}

TEST_F(ModuleLoaderTest, MissingAndBrokenModulesAreReportedByRequire) {
  dir.write("broken.lua", "return = 1");
  start();
  std::string missing = eval("select(2, pcall(require, 'no.such.module'))");
  // The loader returns its text instead of raising it, and require appends it to its own message,
  // hence the newline and tab in front.
  EXPECT_NE(missing.find("\n\tlua_module_fsAsyncLoader: failed to find module: no.such.module"), std::string::npos)
      << missing;
  std::string broken = eval("select(2, pcall(require, 'broken'))");
  EXPECT_NE(broken.find("\n\tlua_module_fsAsyncLoader: parse fail: /scripts/broken.lua:1:"), std::string::npos)
      << broken;
  EXPECT_NE(eval("select(2, pcall(lua_module_fsAsyncLoader, {}))").find("bad argument #1"), std::string::npos);
}

TEST_F(ModuleLoaderTest, NamesThatDoNotFitAreNotFoundNeverCut) {
  std::string stem(240, 'a');
  dir.write(stem + ".lua", "cutLoaded = true");
  start();
  // The whole name with ".lua" passes the 260-character buffer; cut, it would name the file above.
  std::string name = stem + std::string(20, 'b');
  EXPECT_NE(eval("select(2, pcall(require, '" + name + "'))").find("failed to find module"), std::string::npos);
  EXPECT_EQ(eval("cutLoaded"), "nil");
  // The Lua string has three characters, but read as a C string it would end after "a" and name
  // another module.
  EXPECT_NE(eval("select(2, pcall(require, 'a\\0b'))").find("failed to find module"), std::string::npos);
  EXPECT_FALSE(moduleLoader()->loadAndImport((std::string(300, 'c') + ".lua").c_str()));
}

TEST_F(ModuleLoaderTest, LoadAndImportRunsTheModuleAnewInItsOwnEnvironment) {
  dir.write("levels/town/start.lua", "runs = (runs or 0) + 1 _G.seen = {_NAME, _PACKAGE} localValue = 5");
  start();
  EXPECT_TRUE(moduleLoader()->loadAndImport("levels/town/start.lua"));
  EXPECT_TRUE(moduleLoader()->loadAndImport("levels/town/start.lua"));
  EXPECT_FALSE(moduleLoader()->loadAndImport("levels/town/missing.lua"));
  EXPECT_EQ(eval("localValue"), "nil");
  EXPECT_EQ(eval("seen[1]"), "levels/town/start");
  // Still 1 after two runs: the second began with a fresh environment, so `runs` did not carry
  // over. `seen` gets out only because the module writes it through _G.
  EXPECT_EQ(eval("package.loaded['levels/town/start'].runs"), "1");
  // From Lua the name is dotted and the call returns the module's table, a new one each time.
  // _PACKAGE is the name up to its last dot, without that dot.
  ASSERT_TRUE(run("a = loadAndImport('levels.town.start') b = loadAndImport('levels.town.start')"));
  EXPECT_EQ(eval("a ~= b"), "true");
  EXPECT_EQ(eval("seen[1] .. ' ' .. seen[2]"), "levels.town.start levels.town");
}

TEST_F(ModuleLoaderTest, ThisTablesAndTheirMetatables) {
  // A module that sets _this_ has that table returned. Names missing from it are found in the
  // module's environment, so p.helper gives 2 although rawget finds nothing. That lookup takes a
  // metatable, which is why a _this_ that already has one is refused.
  dir.write("plain.lua", "helper = 2 _this_ = { value = 1 }");
  dir.write("meta.lua", "_this_ = setmetatable({}, {})");
  start();
  ASSERT_TRUE(run("p = loadAndImport('plain')"));
  EXPECT_EQ(eval("p.value"), "1");
  EXPECT_EQ(eval("p.helper"), "2");
  EXPECT_EQ(eval("rawget(p, 'helper')"), "nil");
  std::string error = eval("select(2, pcall(loadAndImport, 'meta'))");
  EXPECT_NE(error.find("module meta: the _this_ subtable must not have a metatable"), std::string::npos) << error;
}

TEST_F(ModuleLoaderTest, ImportPlacesPackagesInTheCallersEnvironment) {
  dir.write("system/libs/tickers.lua", "function tick() return 'ticked' end");
  // `system` exists before the import, which must add libs to it and leave `own` in place.
  // importfrom('.libs') is relative to the package of the calling module, here system, and binds
  // `tickers` in the caller's environment.
  dir.write("system/main.lua",
            "system = { own = true } import 'system.libs.tickers' "
            "tickersFrom = importfrom('.libs') ('tickers') "
            "_G.result = { system.own, system.libs.tickers.tick(), tickers == system.libs.tickers }");
  start();
  ASSERT_TRUE(run("loadAndImport('system.main')"));
  EXPECT_EQ(eval("result[1]"), "true");
  EXPECT_EQ(eval("result[2]"), "ticked");
  EXPECT_EQ(eval("result[3]"), "true");
  // The module's `system` stayed in its own environment and never became a true global.
  EXPECT_EQ(eval("system"), "nil");
  EXPECT_NE(eval("select(2, pcall(import, 'absent.module'))").find("failed to find module"), std::string::npos);
}

// The redirect in developer mode, rooted at the current folder.
class RedirectTest : public ModuleLoaderTest {
 protected:
  // The paths in ".debug" files are relative to the current folder, so the test moves into the
  // host folder and saves the old one for TearDown. Tests call start() themselves, after this has
  // switched developer mode on.
  void SetUp() override {
    ModuleLoaderTest::SetUp();
    ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
    ASSERT_EQ(chdir(host.path().c_str()), 0);
    gprj::setDeveloperMode(true);
    dir.write("x.lua", "from = 'tree'");
    host.write("work/x.lua", "from = 'host'");
  }
  void TearDown() override {
    ModuleLoaderTest::TearDown();
    gprj::setDeveloperMode(false);
    ASSERT_EQ(chdir(saved_), 0);
  }
  std::string loadX() {
    // Clearing package.loaded.x makes require read the file again instead of returning the cached
    // result.
    EXPECT_TRUE(run("from = nil package.loaded.x = nil require 'x'"));
    return eval("from");
  }

  TempDir host;
  char saved_[PATH_MAX];
};

struct RedirectCase {
  const char* debugText;  // null: no .debug file
  // Which of the two x.lua files ran, by the value it assigned.
  const char* from;
};

const RedirectCase kRedirects[] = {
    {"work/x.lua\r\n", "host"},      {"work/x.lua\n", "host"},        {"work/x.lua", "host"},
    {"/work/x.lua\r\nrest", "host"}, {"work/missing.lua\r\n", "tree"}, {"../x.lua\n", "tree"},
    {"work/../work/x.lua\n", "tree"}, {"\r\n", "tree"},               {nullptr, "tree"},
};

class RedirectCases : public RedirectTest, public testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectCases, ADebugFileNamesAHostPath) {
  if (GetParam().debugText) dir.write("x.lua.debug", GetParam().debugText);
  start();
  ASSERT_TRUE(moduleLoader()->debugRedirect());
  EXPECT_EQ(loadX(), GetParam().from);
}

INSTANTIATE_TEST_SUITE_P(Texts, RedirectCases, testing::ValuesIn(kRedirects));

TEST_F(RedirectTest, TheChunkNameIsTheHostPath) {
  dir.write("x.lua.debug", "work/x.lua\r\n");
  host.write("work/x.lua", "where = debug.getinfo(1, 'S').source");
  start();
  ASSERT_TRUE(run("require 'x'"));
  // Lua marks a chunk name that is a file name with "@". The rest is the path from the ".debug"
  // file without its line ending.
  EXPECT_EQ(eval("where"), "@work/x.lua");
}

TEST_F(RedirectTest, AnOverlongHostPathIsNotCut) {
  // 250 letters and "/x.lua" make 256 characters, or 266 with "/host_abs/" in front. The second
  // file, in a folder of 240 letters, is a decoy for a shortened path. Neither may run, so the
  // module comes from the tree.
  std::string folder(250, 'w');
  host.write(folder + "/x.lua", "from = 'long'");
  host.write(folder.substr(0, 240) + "/x.lua", "from = 'cut'");
  dir.write("x.lua.debug", folder + "/x.lua\n");
  start();
  EXPECT_EQ(loadX(), "tree");
}

TEST_F(RedirectTest, OffOutsideDeveloperModeAndTheHostFolderUnmounted) {
  // SetUp switched the mode on, and it must be off again before start() for the loader to leave
  // the redirect out.
  gprj::setDeveloperMode(false);
  dir.write("x.lua.debug", "work/x.lua\n");
  start();
  EXPECT_FALSE(moduleLoader()->debugRedirect());
  EXPECT_EQ(loadX(), "tree");
  EXPECT_EQ(fs::async::MountTable::get()->openFile("/host_abs/work/x.lua"), nullptr);
}

TEST_F(RedirectTest, TheHostFolderIsMountedOnlyWhileTheLoaderLives) {
  start();
  fs::async::File* file = fs::async::MountTable::get()->openFile("/host_abs/work/x.lua");
  ASSERT_NE(file, nullptr);
  file->close();
  lua::system::shutdown();
  EXPECT_EQ(fs::async::MountTable::get()->openFile("/host_abs/work/x.lua"), nullptr);
}

// Run by CTest with "--luadebug=<folder>" on the command line (see the CMakeLists).
TEST(LuaDebugArgument, RedirectsBelowTheNamedFolder) {
  const char* folder = nullptr;
  // Index 0 is skipped, 11 is the length of "--luadebug=", and if the option is repeated the last
  // one wins.
  for (std::uint32_t i = 1; i < vel::getArgCount(); ++i)
    if (vel::getArg(i) && std::strncmp(vel::getArg(i), "--luadebug=", 11) == 0) folder = vel::getArg(i) + 11;
  if (!folder) GTEST_SKIP() << "needs --luadebug=<folder>";
  std::filesystem::create_directories(std::string(folder) + "/deep");
  std::ofstream(std::string(folder) + "/deep/y.lua") << "from = 'named folder'";
  TempDir tree;
  tree.write("y.lua.debug", "deep/y.lua\n");
  tree.write("y.lua", "from = 'tree'");
  ASSERT_TRUE(fs::async::MountTable::create());
  auto driver = fs::async::win32::createWin32PathDriver(2, tree.path().c_str(), false);
  ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/scripts/"));
  // Both drivers share one prefix, so a path below /scripts/ can be met by the temporary tree or
  // by SCRIPT_DATA_DIR.
  auto prelude = fs::async::win32::createWin32PathDriver(2, SCRIPT_DATA_DIR, false);
  ASSERT_TRUE(fs::async::MountTable::get()->mount(prelude, "/scripts/"));
  ASSERT_TRUE(lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize));
  lua::vm::State* s = lua::system::mainState();
  EXPECT_TRUE(moduleLoader()->debugRedirect());
  const char code[] = "require 'y'";
  // sizeof counts the closing NUL, which is not part of the chunk.
  ASSERT_TRUE(s->loadBuffer(code, sizeof code - 1, "=test") && s->pcall(s->luaState(), 0, 0));
  lua_getglobal(s->luaState(), "from");
  EXPECT_STREQ(lua_tostring(s->luaState(), -1), "named folder");
  lua_pop(s->luaState(), 1);
  // The interpreter goes first: shutting it down removes the loader's host mount, for which the
  // mount table must still exist.
  lua::system::shutdown();
  fs::async::MountTable::destroy();
}

}  // namespace
