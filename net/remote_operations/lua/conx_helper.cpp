#include "net/remote_operations/lua/conx_helper.h"

#include <lua.hpp>

#include "core/net/rpc/buffer.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"
#include "script/lua/wrap/registration.h"

namespace remop::lua {

namespace {

int allowBackgroundConnexion(lua_State*) {
  net::conx::allowBackgroundConnexion();
  return 0;
}

int requireConnexion(lua_State*) {
  net::conx::requireConnexion(ConxHelper::get());
  return 0;
}

int hasConnexion(lua_State* L) {
  lua_pushboolean(L, net::conx::hasConnexion());
  return 1;
}


}  // namespace

ConxHelper::ConxHelper(::lua::vm::State* state) : handlerRef_(state) {
  joinGroup(calls_);
  lua_State* L = state->luaState();
  ::lua::wrap::beginGlobalModule(L);
  ::lua::wrap::beginNamespace(L, "remop");
  ::lua::wrap::registerMethod(L, "allowBackgroundConnexion", allowBackgroundConnexion);
  ::lua::wrap::registerMethod(L, "requireConnexion", requireConnexion);
  ::lua::wrap::registerMethod(L, "hasConnexion", hasConnexion);
  ::lua::wrap::beginNamespace(L, "handler");
  lua_pushvalue(L, -1);
  handlerRef_.store(L);
  lua_pop(L, 3);
}

ConxHelper::~ConxHelper() {
  // The worker reports under its own lock: once forgotten, no report is
  // under way or to come.
  net::conx::forgetListener();
  // Notifications still queued would go to a helper that is gone.
  calls_.reset();
  leaveGroup();
  // A state already gone took the reference with it.
  if (handlerRef_.state() == ::lua::system::mainState()) handlerRef_.release();
}

void ConxHelper::onConnexion(bool connected) {
  pulseOnConnexion_.call(connected, net::rpc::ManagerBuffer::instance());
}

void ConxHelper::onDisconnexion(const char* reason) {
  pulseOnDisconnexion_.call(reason, net::rpc::ManagerBuffer::instance());
}

void ConxHelper::drainNotifications() { calls_.dispatchPending(); }

::lua::vm::State* ConxHelper::pushHandler(const char* name) {
  ::lua::vm::State* state = ::lua::system::mainState();
  if (!state || !handlerRef_.isSet() || handlerRef_.state() != state) return nullptr;
  lua_State* L = state->luaState();
  handlerRef_.push();
  lua_pushstring(L, name);
  lua_rawget(L, -2);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 2);
    return nullptr;
  }
  lua_remove(L, -2);
  return state;
}

// An error of a handler goes to the state's error handler like any failed
// call, and later notifications still run.
void ConxHelper::pulseConnexion(bool connected) {
  ::lua::vm::State* state = pushHandler("onConnexion");
  if (!state) return;
  lua_pushboolean(state->luaState(), connected);
  state->pcall(state->luaState(), 1, 0);
}

void ConxHelper::pulseDisconnexion(const char* reason) {
  ::lua::vm::State* state = pushHandler("onDisconnexion");
  if (!state) return;
  state->pushString(reason);
  state->pcall(state->luaState(), 1, 0);
}

bool createConxHelper(::lua::vm::State* state) {
  if (!state) return ConxHelper::exists();
  return ConxHelper::create(state);
}

void destroyConxHelper() { ConxHelper::destroy(); }

}  // namespace remop::lua
