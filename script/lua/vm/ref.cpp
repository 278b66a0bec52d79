/*
 * Holds Lua values through integer keys in the registry.
 */
#include "script/lua/vm/ref.h"

#include <lua.hpp>

#include "script/lua/vm/state.h"

namespace lua::vm {

void Ref::store(lua_State* thread) { ref_ = luaL_ref(thread, LUA_REGISTRYINDEX); }

void Ref::push() const { lua_rawgeti(state_->luaState(), LUA_REGISTRYINDEX, ref_); }

void Ref::release() {
  // Only keys from 0 up own a registry slot; kNil and kNone do not, so a second release does
  // nothing.
  if (ref_ >= 0) luaL_unref(state_->luaState(), LUA_REGISTRYINDEX, ref_);
  ref_ = kNone;
}

}  // namespace lua::vm
