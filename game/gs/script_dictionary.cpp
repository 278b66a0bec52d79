/*
 * Asks the main Lua state for values through global script functions and turns the answers into
 * C++ types. The dictionary getters share one helper that leaves a single result on the Lua stack,
 * which each caller must pop after converting it. The instance key takes a longer way, through a
 * registry reference and a protected read.
 */
#include "game/gs/script_dictionary.h"

#include <lua.hpp>

#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"

namespace gs {

namespace {

constexpr const char* kDictionaryFunction = "GetDictionaryLocalValue";

// The call's one result on top of the stack, or null (nothing pushed).
lua::vm::State* askDictionary(const char* dictionary, const char* key) {
  lua::vm::State* state = lua::system::mainState();
  if (!state) return nullptr;
  state->getGlobal(kDictionaryFunction);
  state->pushString(dictionary);
  state->pushString(key);
  // Two arguments go in and one result comes out. A null return tells the caller there is nothing
  // to pop.
  return state->pcall(state->luaState(), 2, 1) ? state : nullptr;
}

struct KeyRead {
  int reference;
  std::string key;
};

int readKey(lua_State* L) {
  auto* read = static_cast<KeyRead*>(lua_touserdata(L, 1));
  // Reached by reference because lua_cpcall passes only a pointer. A nil or other plain value
  // fails the type test and leaves the key empty.
  lua_rawgeti(L, LUA_REGISTRYINDEX, read->reference);
  if (lua_istable(L, -1) || lua_isuserdata(L, -1)) {
    lua_getfield(L, -1, "key");
    if (const char* text = lua_tostring(L, -1)) read->key = text;
  }
  return 0;
}

}  // namespace

void callDictionary(const char* dictionary, const char* key) {
  if (lua::vm::State* state = askDictionary(dictionary, key)) state->pop(1);
}

std::string getDictionaryString(const char* dictionary, const char* key) {
  lua::vm::State* state = askDictionary(dictionary, key);
  if (!state) return {};
  const char* text = lua_tostring(state->luaState(), -1);
  // Copied before the pop, since Lua guarantees the text only while its value is on the stack.
  std::string out = text ? text : "";
  state->pop(1);
  return out;
}

float getDictionaryNumber(const char* dictionary, const char* key) {
  lua::vm::State* state = askDictionary(dictionary, key);
  if (!state) return 0.0f;
  const auto out = static_cast<float>(lua_tonumber(state->luaState(), -1));
  state->pop(1);
  return out;
}

bool getDictionaryBool(const char* dictionary, const char* key) {
  lua::vm::State* state = askDictionary(dictionary, key);
  if (!state) return false;
  // Lua's own truth rule: only nil and false are false, so a dictionary value of 0 reads as true.
  const bool out = lua_toboolean(state->luaState(), -1) != 0;
  state->pop(1);
  return out;
}

std::string getInstanceKey(const char* name) {
  lua::vm::State* state = lua::system::mainState();
  if (!state || !name) return {};
  const std::string global = std::string("gle_create") + name + "Instance";
  state->getGlobal(global.c_str());
  if (!state->pcall(state->luaState(), 0, 1)) return {};
  lua_State* L = state->luaState();
  // The field may come through a metamethod, which can fail: read it protected.
  KeyRead read{luaL_ref(L, LUA_REGISTRYINDEX), {}};
  if (lua_cpcall(L, &readKey, &read) != 0) {
    state->reportError(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  // Releases the registry slot on both outcomes, otherwise the answer would never be collected.
  luaL_unref(L, LUA_REGISTRYINDEX, read.reference);
  return read.key;
}

}  // namespace gs
