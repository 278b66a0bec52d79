#pragma once

#include <lua.hpp>

#include "script/lua/vm/ref.h"

namespace lua::vm {
class State;
}

namespace lua::wrap {

// lua.wrap.Messenger: the object through which a system object calls back
// into Lua. It keeps the handler (any Lua value) in a registry reference;
// the system calls it through a lua::vm::Call.
class Messenger {
 public:
  explicit Messenger(vm::State* state) : state_(state), handler_(state) {}
  ~Messenger() { handler_.release(); }
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  // Pops the value on top of the thread's stack as the new handler; the
  // earlier one's reference is released.
  void setHandler(lua_State* thread);

  vm::State* state() const { return state_; }
  vm::Ref& handler() { return handler_; }

 private:
  vm::State* state_;
  vm::Ref handler_;
};

// The class lua.wrap.Messenger with "new_local", "new", "delete", "__gc" and
// its method "setHandler".
void registerMessenger(lua_State* L);
// The global "lua_wrap_setMessengerHandler" (messenger box, handler).
int registerSetMessengerHandler(lua_State* L);

// Pushes a box of the messenger (nil for null).
void pushMessenger(lua_State* L, Messenger* messenger, bool local);
// The messenger of the box at the index, or null when it is none.
Messenger* toMessenger(lua_State* L, int index);

}  // namespace lua::wrap
