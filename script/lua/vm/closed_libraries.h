#pragma once

#include <cstddef>

struct lua_State;

// What scripts reach of Lua's standard libraries. Scripts may come from the
// network in developer mode, so the state runs them closed: no files but
// through the module loader, no programs, no process control, no bytecode.
namespace lua::vm {

// After luaL_openlibs: drops io, package.loadlib and the file and C
// searchers; keeps of os only time, clock and date, and debug only in
// developer mode; load and loadstring take text only; string.rep refuses a
// count or a result past what a Lua string may hold.
void closeLibraries(lua_State* L, bool developer);

// luaL_loadbuffer for text only: a precompiled chunk is refused with a
// syntax error (its loader trusts its bytes).
int loadText(lua_State* L, const char* data, std::size_t size, const char* chunkName);

}  // namespace lua::vm
