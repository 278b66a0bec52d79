#pragma once

#include <lua.hpp>

namespace lua::vm {
class State;
}

// The root of the script bindings: what every start of the script system
// installs into its new state before the scripts run.
namespace orn::luawrap {

// Registers every binding into the state, runs the embedded chunks and sets
// the namespace chains; leaves the stack as it was.
void registerAll(lua_State* L);
void registerEngineBindings(lua_State* L);
void loadBaseChunks(lua_State* L);
// The script class orn.GameEventHandler.
void loadEventHandlerChunk(lua_State* L);
void registerNamespaceMetatables(lua_State* L);

// registerAll on the state (a failure is reported, never raised), then the
// script globals "main" and "game_code_init" in protected calls.
void initScripts(lua::vm::State* state);
// The hook between a start of the script system and initScripts; nothing to do.
void shutdownScripts();

// The scripts' share of a level: the script system started afresh
// ("/scripts", 10 MiB), the hook, initScripts. lua::system::shutdown ends it.
void startLevelScripts();

}  // namespace orn::luawrap
