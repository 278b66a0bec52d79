/*
 * Cuts the opened standard libraries down and puts its own functions in place of some.
 * closeLibraries edits the global tables and package.loaded together, so that require cannot bring
 * back what was removed. The new load and loadstring both compile through loadText, which turns
 * bytecode away.
 */
#include "script/lua/vm/closed_libraries.h"

#include <climits>
#include <iterator>

#include <lua.hpp>

namespace lua::vm {

namespace {

constexpr const char* kOsKept[] = {"time", "clock", "date"};

// Clears the global and the package.loaded entry; with the second left, require("io") would still
// return the table.
void dropLibrary(lua_State* L, const char* name) {
  lua_pushnil(L);
  lua_setglobal(L, name);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  lua_pushnil(L);
  lua_setfield(L, -2, name);
  lua_pop(L, 2);
}

// A fresh os table with the kept functions, also as package.loaded.os.
void trimOs(lua_State* L) {
  lua_getglobal(L, "os");
  lua_createtable(L, 0, static_cast<int>(std::size(kOsKept)));
  for (const char* name : kOsKept) {
    // The index -2 is the old table here and, with the value pushed on top, the new one in the
    // next line.
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  lua_pushvalue(L, -1);
  lua_setglobal(L, "os");
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  // The stack holds old os, new os, package and loaded, so -3 is the new os table.
  lua_pushvalue(L, -3);
  lua_setfield(L, -2, "os");
  lua_pop(L, 4);
}

// Only preloaded modules and the module loader's searcher (registered
// later, over the file tree) remain.
void trimPackage(lua_State* L) {
  lua_getglobal(L, "package");
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_getfield(L, -1, "loaders");
  lua_createtable(L, 2, 0);
  // In Lua 5.1 the first searcher is the one for package.preload; the file and C searchers after
  // it are not copied.
  lua_rawgeti(L, -2, 1);
  lua_rawseti(L, -2, 1);
  lua_setfield(L, -3, "loaders");
  lua_pop(L, 2);
}

// The results of the standard loaders: the chunk, or nil and the message.
int loadResult(lua_State* L, int status) {
  if (status == 0) return 1;
  // The message is on top, so nil is pushed and moved below it to give nil, message.
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int loadString(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  // Without a name the text itself names the chunk, as in Lua's own loadstring.
  const char* name = luaL_optstring(L, 2, text);
  return loadResult(L, loadText(L, text, size, name));
}

// load (f [, name]): the pieces f returns, joined, then as loadstring.
int loadPieces(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* name = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (;;) {
    // The buffer may keep pieces on the stack, so the function is reached by its absolute index,
    // and each round leaves just the one value that luaL_addvalue takes.
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
    // An empty piece ends the text just as nil does.
    if (lua_objlen(L, -1) == 0) {
      lua_pop(L, 1);
      break;
    }
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  std::size_t size = 0;
  // The joined string stays on the stack while it compiles, which keeps the pointer valid.
  const char* text = lua_tolstring(L, -1, &size);
  return loadResult(L, loadText(L, text, size, name));
}

// Lua 5.1 takes the count as an int, so 2^31 became a negative count and "".
int repeatString(lua_State* L) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  lua_Number count = luaL_checknumber(L, 2);
  // Written as "not less" so that NaN, which fails every comparison, is refused too.
  if (!(count < static_cast<lua_Number>(INT_MAX) + 1)) return luaL_error(L, "string.rep: count %f is too large", count);
  if (count < 1 || length == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  auto n = static_cast<std::size_t>(count);
  // Dividing avoids an overflow in length * n: for 3 copies the limit is 2147483647 / 3 =
  // 715827882 bytes each. n is at least 1 here.
  if (length > static_cast<std::size_t>(INT_MAX) / n)
    return luaL_error(L, "string.rep: %d copies of %d bytes are too long for a string", static_cast<int>(n),
                      static_cast<int>(length));
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (std::size_t i = 0; i < n; ++i) luaL_addlstring(&b, text, length);
  luaL_pushresult(&b);
  return 1;
}

void setField(lua_State* L, const char* table, const char* name, lua_CFunction function) {
  lua_getglobal(L, table);
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

int loadText(lua_State* L, const char* data, std::size_t size, const char* chunkName) {
  // Lua 5.1 tells bytecode from text by this first byte alone, so one byte is enough to check. An
  // empty text passes and compiles to a chunk that does nothing.
  if (size > 0 && data[0] == LUA_SIGNATURE[0]) {
    lua_pushfstring(L, "%s: a precompiled chunk is refused: scripts load as text only", chunkName);
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(L, data, size, chunkName);
}

void closeLibraries(lua_State* L, bool developer) {
  dropLibrary(L, "io");
  // State::build takes debug.traceback into the registry before this runs, so error messages keep
  // their traceback.
  if (!developer) dropLibrary(L, "debug");
  trimOs(L);
  trimPackage(L);
  lua_pushcfunction(L, loadString);
  lua_setglobal(L, "loadstring");
  lua_pushcfunction(L, loadPieces);
  lua_setglobal(L, "load");
  // Through the module loader, which sets them when it starts.
  lua_pushnil(L);
  lua_setglobal(L, "dofile");
  lua_pushnil(L);
  lua_setglobal(L, "loadfile");
  setField(L, "string", "rep", repeatString);
}

}  // namespace lua::vm
