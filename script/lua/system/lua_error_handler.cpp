/*
 * Delivers script errors to a Lua function and falls back on the log when that does not work.
 * report() fills a Report on its own stack and runs callLogMessage() under lua_cpcall, which marks
 * it delivered at the end. While this runs, reporting_ is set, so a report that arrives from
 * inside is recognised as nested and goes to the log.
 */
#include "script/lua/system/lua_error_handler.h"

#include <cstring>

#include <lua.hpp>

#include "core/log/log_level.h"
#include "core/sys/format.h"
#include "script/lua/system/log_output.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/call.h"
#include "script/lua/vm/ref.h"
#include "script/lua/vm/state.h"

namespace lua::system {

namespace {

constexpr std::size_t kLogCapacity = 8192;

struct Report {
  vm::State* state;
  const char* text;
  bool delivered;
};

// Runs protected: pushing the text may need memory the interpreter lacks.
int callLogMessage(lua_State* L) {
  auto* r = static_cast<Report*>(lua_touserdata(L, 1));
  lua_pop(L, 1);
  r->state->getGlobal("logMessage");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return 0;
  }
  vm::Ref function(r->state);
  function.store(L);
  vm::Call call(r->state, &function);
  call.begin();
  call.pushNumber(vel::MSG_FATAL);
  call.pushString(r->text);
  call.invoke(0);
  call.popResults();
  function.release();
  // An error raised above jumps past this line, so the flag stays false.
  r->delivered = true;
  return 0;
}

void writeBoth(const char* original, const char* failure) {
  // The text is built on the C stack, which takes no memory from the interpreter.
  char text[kLogCapacity];
  sys::formatString(text, sizeof text, "%s\n(logMessage failed: %s)", original, failure);
  writeLog(vel::MSG_FATAL, text);
}

}  // namespace

void LuaErrorHandler::report(const char* text) {
  if (!text) text = "";
  if (reporting_) {
    // "logMessage" itself failed while reporting: once to the log, not again.
    if (!failed_) writeBoth(reporting_, text);
    failed_ = true;
    return;
  }
  vm::State* state = mainState();
  if (std::strcmp(text, kNotEnoughMemory) == 0 || !state) {
    writeLog(vel::MSG_FATAL, text);
    return;
  }
  Report r{state, text, false};
  reporting_ = text;
  failed_ = false;
  lua_State* L = state->luaState();
  int status = lua_cpcall(L, callLogMessage, &r);
  if (status != 0) {
    // An error value can be a table or nil, which gives "?". The message is used before the pop,
    // as Lua may free it afterwards.
    writeBoth(text, lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_pop(L, 1);
  } else if (!r.delivered) {
    writeLog(vel::MSG_FATAL, text);
  }
  // lua_cpcall catches Lua errors, so control gets here after a failure too; with the pointer
  // still set, later reports would be taken for nested ones.
  reporting_ = nullptr;
}

LuaErrorHandler& luaErrorHandler() {
  static LuaErrorHandler handler;
  return handler;
}

}  // namespace lua::system
