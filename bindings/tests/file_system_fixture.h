#pragma once

#include <string>

#include "app/game/gprj/config_params.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "bindings/root.h"
#include "fs/drives/system.h"
#include "script/tests/script_fixture.h"

namespace bindingtest {

// A program folder and a configuration folder, each a drive of the file
// system, the configuration service naming the second, and a script state
// with every binding. PROG and CFG hold the folders' paths; OUTSIDE is a
// pointer into no registered block.
class FileSystemTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    program = dir / "prog";
    config = dir / "cfg";
    dir.write("prog/data.bin", "program data");
    dir.write("cfg/.keep", "");
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {program.c_str(), config.c_str()};
    fs::System::MountDrives(roots);
    vel::COMMAND_LINE commandLine(("brakkon2 -ini " + config).c_str());
    ASSERT_TRUE(gprj::CONFIG_PARAMS::create(&commandLine, program.c_str()));
    start();
    orn::luawrap::registerAll(L());
    lua_pushlightuserdata(L(), outside);
    lua_setglobal(L(), "OUTSIDE");
    ASSERT_TRUE(run("PROG = '" + program + "' CFG = '" + config + "'"));
  }
  void TearDown() override {
    ScriptTest::TearDown();
    gprj::CONFIG_PARAMS::destroy();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
  }

  // The error text of a chunk, empty when it ran.
  std::string failure(const std::string& code) {
    if (!state()->loadBuffer(code.data(), code.size(), "=test")) return "<does not compile>";
    if (lua_pcall(L(), 0, 0, 0) == 0) return "";
    std::string text = lua_isstring(L(), -1) ? lua_tostring(L(), -1) : "<no text>";
    lua_pop(L(), 1);
    return text.empty() ? "<empty>" : text;
  }
  // The light user data an expression gives.
  void* pointer(const std::string& expression) {
    std::string code = "return " + expression;
    if (!state()->loadBuffer(code.data(), code.size(), "=pointer") || !state()->pcall(L(), 0, 1)) return nullptr;
    void* p = lua_touserdata(L(), -1);
    lua_pop(L(), 1);
    return p;
  }
  void collect() { ASSERT_TRUE(run("collectgarbage() collectgarbage()")); }

  std::string program;
  std::string config;
  char outside[64] = {};
};

}  // namespace bindingtest
