/*
 * Fetches debug.traceback from a state once and keeps it in the registry, so that pushing the
 * message handler is one indexed read. One global object holds the reference; it has to be
 * destroyed while its state is still open, since release works on that state's registry.
 */
#include "script/lua/vm/traceback_ref.h"

#include <new>

#include <lua.hpp>

#include "script/lua/vm/state.h"

namespace lua::vm {

namespace {
TracebackRef* gTraceback = nullptr;
}

TracebackRef::TracebackRef(State* state) : state_(state) {
  lua_State* L = state->luaState();
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
}

int TracebackRef::push(lua_State* thread) const {
  lua_rawgeti(thread, LUA_REGISTRYINDEX, ref_);
  return lua_gettop(thread);
}

void TracebackRef::release() {
  if (state_ && ref_ >= 0) luaL_unref(state_->luaState(), LUA_REGISTRYINDEX, ref_);
  ref_ = -1;
  state_ = nullptr;
}

TracebackRef* tracebackRef() { return gTraceback; }

bool createTracebackRef(State* state) {
  // An existing reference stays as it is, even when another state is passed.
  if (gTraceback) return true;
  gTraceback = new (std::nothrow) TracebackRef(state);
  return gTraceback != nullptr;
}

void destroyTracebackRef() {
  if (!gTraceback) return;
  gTraceback->release();
  delete gTraceback;
  gTraceback = nullptr;
}

}  // namespace lua::vm
