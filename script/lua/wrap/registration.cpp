/*
 * Builds the Lua tables for namespaces and classes, stores functions in them and answers member
 * lookups by name. The begin functions leave their table on top of the stack and the registering
 * ones work on the table they find there, so calls go from the outermost table inwards;
 * registerClass runs the whole sequence. Two registry tables support this: the set of classes, and
 * the kept names, whose guard moves the epoch on when collected and so makes the memos miss.
 */
#include "script/lua/wrap/registration.h"

#include <cstring>

namespace lua::wrap {

namespace {

// The addresses of these two constants are the registry keys, pushed as light user data, so they
// cannot clash with string keys or luaL_ref's numbers; the values are not read.
const char kClassSetKey = 0;
const char kKeptNamesKey = 0;

int forgetKeptNames(lua_State*) {
  ++detail::gKeptNamesEpoch;
  return 0;
}

// Pushes the registry's table under the key; true when it was already there,
// false when it is new and empty, for the caller to fit out.
bool pushRegistryTable(lua_State* L, const char* key) {
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return false;
}

// The state's table of kept names, made with a guard whose collection, when
// the state closes, tells every memo that the names are gone.
void pushKeptNames(lua_State* L) {
  if (pushRegistryTable(L, &kKeptNamesKey)) return;
  // Lua 5.1 runs "__gc" for user data but not for tables, hence this empty block. Slot 1 holds it
  // for as long as the table lives, and a number key cannot meet the names, which are string keys.
  lua_newuserdata(L, 0);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, forgetKeptNames);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawseti(L, -2, 1);
}

}  // namespace

void pushClassSet(lua_State* L) {
  if (pushRegistryTable(L, &kClassSetKey)) return;
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
}

void beginGlobalModule(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
}

void beginNamespace(lua_State* L, const char* name, std::size_t length) {
  lua_pushlstring(L, name, length);
  lua_rawget(L, -2);
  // An existing namespace is opened with its contents, so several classes can share it.
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_setmetatable(L, -2);
  lua_pushlstring(L, name, length);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
}

void beginNamespace(lua_State* L, const char* name) { beginNamespace(L, name, std::strlen(name)); }

void beginClass(lua_State* L, const char* name, std::size_t length) {
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
  lua_pushlstring(L, name, length);
  lua_pushvalue(L, -2);
  // The stack is parent, class, name, class: -4 is the parent, and one class table stays on top.
  lua_rawset(L, -4);
  pushClassSet(L);
  lua_pushvalue(L, -2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void beginClass(lua_State* L, const char* name) { beginClass(L, name, std::strlen(name)); }

int registerMethod(lua_State* L, const char* name, std::size_t length, lua_CFunction function) {
  lua_pushcfunction(L, function);
  // luaL_ref pops what it stores, so it gets a copy; the original goes into the table under the
  // name.
  lua_pushvalue(L, -1);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushlstring(L, name, length);
  lua_insert(L, -2);
  lua_rawset(L, -3);
  return ref;
}

int registerMethod(lua_State* L, const char* name, lua_CFunction function) {
  return registerMethod(L, name, std::strlen(name), function);
}

void setMetamethod(lua_State* L, const char* name, std::size_t length, lua_CFunction function) {
  // The table on top must have a metatable, or nothing is pushed and the indexes below are off by
  // one. A class table is its own metatable, so the function lands in the class table itself.
  lua_getmetatable(L, -1);
  lua_pushlstring(L, name, length);
  lua_pushcfunction(L, function);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void setMetamethod(lua_State* L, const char* name, lua_CFunction function) {
  setMetamethod(L, name, std::strlen(name), function);
}

void registerMethods(lua_State* L, std::span<const Function> functions) {
  for (const Function& f : functions) *f.ref = registerMethod(L, f.name, f.function);
}

int registerClass(lua_State* L, const ClassBinding& binding) {
  beginGlobalModule(L);
  for (const char* space : binding.namespaces) beginNamespace(L, space);
  beginClass(L, binding.name);
  if (binding.gc) setMetamethod(L, "__gc", binding.gc);
  registerMethods(L, binding.functions);
  if (binding.index) setMetamethod(L, "__index", binding.index);
  if (binding.newIndex) setMetamethod(L, "__newindex", binding.newIndex);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // luaL_ref has already popped the class table; the namespaces and the globals table remain, so
  // {"lua", "wrap"} pops 2 + 1 = 3.
  lua_pop(L, static_cast<int>(binding.namespaces.size()) + 1);
  return ref;
}

const Member* findMember(lua_State* L, int keyIndex, const Member* members, std::size_t count) {
  // Other types are turned away first because lua_tolstring would change a number on the stack
  // into a string.
  if (lua_type(L, keyIndex) != LUA_TSTRING) return nullptr;
  std::size_t length = 0;
  const char* key = lua_tolstring(L, keyIndex, &length);
  if (length == 0) return nullptr;
  std::uint32_t h = nameHash(std::string_view(key, length));
  for (std::size_t i = 0; i < count; ++i) {
    if (members[i].hash != h) continue;
    // The first member with the key's hash decides, so hashes within one table have to differ.
    // "Aa" and "BB" both hash to 2112 (65 * 31 + 97 and 66 * 31 + 66); the name comparison keeps
    // one from answering for the other.
    return members[i].name == std::string_view(key, length) ? &members[i] : nullptr;
  }
  return nullptr;
}

const char* keepName(lua_State* L, const char* name, std::size_t length) {
  pushKeptNames(L);
  lua_pushlstring(L, name, length);
  // The pointer stays valid after the pop because the string becomes a key of the kept table,
  // which the registry holds.
  const char* kept = lua_tostring(L, -1);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return kept;
}

int pushMember(lua_State* L, int keyIndex, const Member* members, std::size_t count) {
  const Member* m = findMember(L, keyIndex, members, count);
  if (!m) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, *m->ref);
  return 1;
}

}  // namespace lua::wrap
