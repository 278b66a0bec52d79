/*
 * Links script-made timers into one list headed by gFirst and turns their ticks into Lua calls. A
 * script stores a messenger, kept alive by a registry reference; OnTimer fetches it from there and
 * runs its handler with the step. watchScriptTimers plants a registry object whose __gc runs
 * destroyTimersOf, which walks the list and destroys the closing state's timers.
 */
#include "bindings/engine/script_timer.h"

#include "bindings/scheme/scheme.h"
#include "script/lua/vm/call.h"
#include "script/lua/vm/state.h"
#include "script/lua/wrap/messenger.h"
#include "script/lua/wrap/object_handle.h"

namespace bindings::engine {

namespace {

ScriptTimer* gFirst = nullptr;

// The registry key of the sentinel whose collection, at the state's close, ends its timers.
char gSentinelKey;

// Timers keep the main thread because a coroutine that creates one can be collected while the
// timer still runs.
lua_State* mainThread(lua_State* L) {
  lua::vm::State* state = lua::vm::State::fromLua(L);
  return state ? state->luaState() : L;
}

}  // namespace

ScriptTimer::ScriptTimer(std::int32_t order, lua_State* L)
    : HDL_TIMER(static_cast<std::uint32_t>(order), ornp::getTimerCollection()),
      state_(lua::vm::State::fromLua(L)),
      main_(mainThread(L)) {
  auto* handle = static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L, -1));
  // Only a script-owned handle is remembered, so that destroyTimersOf can clear its pointer before
  // the timer goes.
  if (handle && lua::wrap::isBox(L, -1) && handle->owned == lua::wrap::ObjectHandle::kLocal) localHandle_ = handle;
  next_ = gFirst;
  if (gFirst) gFirst->previous_ = this;
  gFirst = this;
}

ScriptTimer::~ScriptTimer() {
  releaseMessenger();
  if (previous_) previous_->next_ = next_;
  else gFirst = next_;
  if (next_) next_->previous_ = previous_;
}

void ScriptTimer::releaseMessenger() {
  if (messengerRef_ != LUA_NOREF) luaL_unref(main_, LUA_REGISTRYINDEX, messengerRef_);
  messengerRef_ = LUA_NOREF;
}

void ScriptTimer::OnTimer(float step) {
  if (messengerRef_ == LUA_NOREF) return;
  lua_rawgeti(main_, LUA_REGISTRYINDEX, messengerRef_);
  lua::wrap::Messenger* messenger = lua::wrap::toMessenger(main_, -1);
  // The registry reference still anchors the messenger after the pop.
  lua_pop(main_, 1);
  // A messenger deleted since, or one without a handler, calls nothing.
  if (!messenger || !messenger->handler().isSet() || !messenger->state()) return;
  lua::vm::Call call(messenger->state(), &messenger->handler());
  call.begin();
  call.pushNumber(step);
  call.invoke(0);
  call.popResults();
}

int ScriptTimer::pushMessenger(lua_State* L, ScriptTimer* self) {
  if (self->messengerRef_ == LUA_NOREF)
    lua_pushnil(L);
  else
    lua_rawgeti(L, LUA_REGISTRYINDEX, self->messengerRef_);
  return 1;
}

void ScriptTimer::setMessenger(lua_State* L, ScriptTimer* self) {
  if (lua_isnil(L, -1)) {
    self->releaseMessenger();
    return;
  }
  // Tested before the release: luaL_error does not return, so a wrong value leaves the earlier
  // messenger in place.
  if (!lua::wrap::toMessenger(L, -1))
    luaL_error(L, "ornp.luawrap.HDL_TIMER._luawrap_OnTimerMessenger: a lua.wrap.Messenger or nil expected, got %s",
               luaL_typename(L, -1));
  self->releaseMessenger();
  // luaL_ref pops what it stores, so it gets a copy and the caller's stack keeps its height.
  lua_pushvalue(L, -1);
  self->messengerRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

int ScriptTimer::countOf(const lua::vm::State* state) {
  int count = 0;
  for (ScriptTimer* t = gFirst; t; t = t->next_)
    if (t->state_ == state) ++count;
  return count;
}

int destroyTimersOf(lua_State* L) {
  lua_State* closing = mainThread(L);
  for (ScriptTimer* t = gFirst; t;) {
    // Read first, since the destructor unlinks t from the list.
    ScriptTimer* next = t->next_;
    if (t->main_ == closing) {
      if (t->localHandle_) t->localHandle_->object = nullptr;
      scheme::destroy(t);
    }
    t = next;
  }
  return 0;
}

void watchScriptTimers(lua_State* L) {
  lua_pushlightuserdata(L, &gSentinelKey);
  lua_newuserdata(L, 1);
  lua_newtable(L);
  lua_pushcfunction(L, destroyTimersOf);
  // __gc is set before the metatable is attached, because some Lua versions only mark an object
  // for finalization at that moment.
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace bindings::engine
