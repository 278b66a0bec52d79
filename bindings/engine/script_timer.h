#pragma once

#include <cstdint>

#include <lua.hpp>

#include "app/ornp/hdl_timer.h"

namespace lua::vm {
class State;
}
namespace lua::wrap {
struct ObjectHandle;
}

namespace bindings::engine {

// The scripts' frame tick: a handler of the application's timer collection
// whose OnTimer calls the function of the messenger a script gave it, in a
// protected call with the step. Each lives no longer than its script state:
// what the state still holds at its close is destroyed then.
class ScriptTimer : public ornp::HDL_TIMER {
 public:
  // Built while the script's new handle is on top of L's stack.
  ScriptTimer(std::int32_t order, lua_State* L);
  ~ScriptTimer() override;

  void OnTimer(float step) override;

  // "_luawrap_OnTimerMessenger": the messenger handle it was given, or nil.
  static int pushMessenger(lua_State* L, ScriptTimer* self);
  // Takes the value on top: a messenger, or nil to stop the calls; anything
  // else raises a script error.
  static void setMessenger(lua_State* L, ScriptTimer* self);

  // The timers that belong to the state, on the timer list or not.
  static int countOf(const lua::vm::State* state);

 private:
  friend int destroyTimersOf(lua_State* L);
  void releaseMessenger();

  lua::vm::State* state_;
  lua_State* main_;
  // The handle that owns it when the script does; cleared when the state's
  // close destroys the timer first.
  lua::wrap::ObjectHandle* localHandle_ = nullptr;
  int messengerRef_ = LUA_NOREF;
  ScriptTimer* previous_ = nullptr;
  ScriptTimer* next_ = nullptr;
};

// Installs the destruction of the state's remaining timers at its close.
void watchScriptTimers(lua_State* L);

}  // namespace bindings::engine
