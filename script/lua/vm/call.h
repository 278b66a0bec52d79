#pragma once

#include <cstdint>

#include <lua.hpp>

#include "script/lua/vm/ref.h"
#include "script/lua/vm/state.h"

namespace lua::vm {

// One protected call from the system into a Lua function: begin, push the
// arguments in order, invoke, read the results, popResults. Inline: the
// system calls into Lua every frame, and each step is a Lua API call or two.
class Call {
 public:
  Call(State* state, Ref* function) : state_(state), function_(function) {}

  // The message handler goes first, below the function, so that invoke need
  // not move it there.
  void begin() {
    lua_State* L = state_->luaState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state_->messageHandlerRef());
    lua_rawgeti(L, LUA_REGISTRYINDEX, function_->ref());
    args_ = 0;
  }
  // A null text pushes nil.
  void pushString(const char* text) {
    state_->pushString(text);
    ++args_;
  }
  void pushNumber(float value) {
    lua_pushnumber(state_->luaState(), value);
    ++args_;
  }
  void pushBoolean(bool value) {
    lua_pushboolean(state_->luaState(), value);
    ++args_;
  }
  // A value the caller pushed onto the state's stack itself (a handle).
  void countPushed() { ++args_; }
  // True when the function ran without error.
  bool invoke(std::int32_t results) {
    results_ = results;
    bool ok = state_->pcallAbove(state_->luaState(), args_, results);
    // A failed call leaves no results to pop.
    if (!ok) results_ = 0;
    return ok;
  }
  void popResults() { lua_settop(state_->luaState(), -results_ - 1); }

  std::int32_t argumentCount() const { return args_; }

 private:
  State* state_;
  Ref* function_;
  std::int32_t args_ = 0;
  std::int32_t results_ = 0;
};

}  // namespace lua::vm
