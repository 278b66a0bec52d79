/*
 * Starts the scripts of a level: a new script system, then the bindings, then the scripts' own
 * entry functions. The bindings must come first because the entry functions may use them.
 */
#include "bindings/root.h"

#include "core/log/log_level.h"
#include "script/lua/system/log_output.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"

namespace orn::luawrap {

namespace {

// A memory error inside a registration must not end the process.
int registerProtected(lua_State* L) {
  // lua_cpcall passes its user data argument on the stack; dropping it lets registerAll start from
  // an empty one.
  lua_pop(L, 1);
  registerAll(L);
  return 0;
}

void callGlobal(lua::vm::State* state, const char* name) {
  state->getGlobal(name);
  state->pcall(state->luaState(), 0, 0);
}

}  // namespace

void startLevelScripts() {
  if (!lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize)) {
    lua::system::writeLog(vel::MSG_ERROR, "the script system did not start for the level");
    return;
  }
  shutdownScripts();
  initScripts(lua::system::mainState());
}

void initScripts(lua::vm::State* state) {
  if (!state) return;
  lua_State* L = state->luaState();
  if (lua_cpcall(L, registerProtected, nullptr) != 0) {
    // A failed registration is reported and its message popped, but the two entry functions below
    // are still called.
    state->reportError(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  callGlobal(state, "main");
  callGlobal(state, "game_code_init");
}

void shutdownScripts() {}

}  // namespace orn::luawrap
