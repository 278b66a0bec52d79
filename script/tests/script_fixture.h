#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "core/log/log_tracer.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "fs/tests/temp_dir.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"

namespace scripttest {

// Collects the messages of the script system's log channel.
class LogCapture : public vel::LogTracer {
 public:
  LogCapture() { vel::registerLogTracer(this); }
  ~LogCapture() override { vel::unregisterLogTracer(this); }
  void trace(const vel::LogRecord& record) override {
    if (std::string(record.channel) != "Lua") return;
    if (messages.empty() || record.sequence != lastSequence) {
      messages.emplace_back();
      levels.push_back(record.level);
    } else {
      messages.back() += "\n";
    }
    messages.back() += record.currentLine;
    lastSequence = record.sequence;
  }
  std::vector<std::string> messages;
  std::vector<std::uint32_t> levels;

 private:
  std::uint32_t lastSequence = 0;
};

// A file tree with the game's prelude under "/scripts", and a folder of the
// test's own scripts mounted before it.
class ScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::async::MountTable::create());
    mount(dir.path(), "/scripts/");
    mount(SCRIPT_DATA_DIR, "/scripts/");
  }
  void TearDown() override {
    lua::system::shutdown();
    fs::async::MountTable::destroy();
  }

  void mount(const std::string& folder, const char* prefix) {
    auto driver = fs::async::win32::createWin32PathDriver(2, folder.c_str(), false);
    ASSERT_TRUE(driver && fs::async::MountTable::get()->mount(driver, prefix));
  }

  void start(std::size_t poolSize = lua::system::kScriptPoolSize) {
    ASSERT_TRUE(lua::system::init(lua::system::kScriptRoot, poolSize));
  }
  lua::vm::State* state() const { return lua::system::mainState(); }
  lua_State* L() const { return state()->luaState(); }

  // Runs a chunk in a protected call; false when it failed to compile or run.
  bool run(const std::string& code) {
    return state()->loadBuffer(code.data(), code.size(), "=test") && state()->pcall(L(), 0, 0);
  }
  // The value of a Lua expression through tostring.
  std::string eval(const std::string& expression) {
    std::string code = "return tostring(" + expression + ")";
    if (!state()->loadBuffer(code.data(), code.size(), "=eval") || !state()->pcall(L(), 0, 1)) return "<error>";
    std::string value = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return value;
  }
  // Makes "logMessage" collect its calls in the global table "logged".
  void captureLogMessage() {
    ASSERT_TRUE(run("logged = {} function logMessage(level, text) logged[#logged + 1] = {level = level, text = text} end"));
  }

  TempDir dir;
  LogCapture log;
};

}  // namespace scripttest
