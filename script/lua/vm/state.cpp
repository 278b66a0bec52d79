#include "script/lua/vm/state.h"

#include <lua.hpp>

#include "app/gprj/config_flags.h"
#include "core/log/log_level.h"
#include "core/qo/profile_scope.h"
#include "core/sys/format.h"
#include "core/sys/identity.h"
#include "script/lua/error_handler.h"
#include "script/lua/pickle/data_reader.h"
#include "script/lua/pickle/data_writer.h"
#include "script/lua/pickle/pickle_load.h"
#include "script/lua/system/log_output.h"
#include "script/lua/system/module_loader.h"
#include "script/lua/system/prelude.h"
#include "script/lua/vm/buffer_allocator.h"
#include "script/lua/vm/closed_libraries.h"
#include "script/lua/vm/traceback_ref.h"
#include "script/lua/wrap/base_functions.h"
#include "script/lua/wrap/messenger.h"
#include "script/lua/wrap/object_handle.h"

namespace lua::vm {

namespace {

// The registry key under which a state keeps its own address.
const char kStateKey = 0;
// The budget hook runs once every this many instructions.
constexpr int kHookInterval = 1000;

constexpr std::size_t kErrorTextCapacity = 128;

// An error outside any protected call: Lua ends the process when this returns.
int panic(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  system::writeLog(vel::MSG_FATAL, text ? text : "unprotected script error");
  return 0;
}

void setGlobalString(lua_State* L, const char* name, const char* value) {
  lua_pushstring(L, value);
  lua_setglobal(L, name);
}

// The message handler: debug.traceback as the state was built with it, kept
// in the registry under a number of the state's own, so that no script can
// take tracebacks away and every call finds it in the registry's array.
int keepTraceback(lua_State* L) {
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  lua_remove(L, -2);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace

// Everything that may raise a memory error runs protected.
int State::build(lua_State* L) {
  auto* self = static_cast<State*>(lua_touserdata(L, 1));
  lua_pop(L, 1);
  lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
  lua_pushlightuserdata(L, self);
  lua_rawset(L, LUA_REGISTRYINDEX);
  luaL_openlibs(L);
  self->messageHandlerRef_ = keepTraceback(L);
  // No scope object here: a memory error leaves this frame by longjmp.
  qo::profile::enterScope(mem::ownCodeAddress());
  bool traceback = createTracebackRef(self);
  qo::profile::leaveScope();
  if (!traceback) luaL_error(L, "no memory for the traceback reference");
  closeLibraries(L, gprj::developerMode());
  lua_sethook(L, countInstructions, LUA_MASKCOUNT, kHookInterval);
  wrap::registerLocalPointerFunctions(L);
  wrap::registerBitops(L);
  wrap::registerIsVoidPtrNull(L);
  wrap::registerColor(L);
  pickle::registerDataWriter(L);
  pickle::registerDataReader(L);
  pickle::registerPickleLoad(L);
  wrap::registerSum(L);
  wrap::registerMessenger(L);
  setGlobalString(L, "platform", sys::getPlatformName());
  setGlobalString(L, "configuration", "master");
  return 0;
}

State::State(const char* root) {
  L_ = lua_newstate(allocFunction, nullptr);
  if (!L_) {
    system::writeLog(vel::MSG_FATAL, "no memory for the script state");
    return;
  }
  lua_atpanic(L_, panic);
  if (lua_cpcall(L_, build, this) != 0) {
    reportError(lua_tostring(L_, -1));
    lua_pop(L_, 1);
    return;
  }
  system::runPrelude(this, root);
  if (lua_cpcall(L_, wrap::registerSetMessengerHandler, nullptr) != 0) {
    reportError(lua_tostring(L_, -1));
    lua_pop(L_, 1);
    return;
  }
  qo::profile::Scope scope(mem::ownCodeAddress(), 1);
  built_ = system::createModuleLoader(this, root);
}

State::~State() {
  system::destroyModuleLoader(this);
  TracebackRef* traceback = tracebackRef();
  if (traceback && traceback->state() == this) destroyTracebackRef();
  if (L_) lua_close(L_);
}

// Past the budget the hook runs at every instruction, so that a script
// catching the error with pcall meets it again in its own next instruction.
void State::countInstructions(lua_State* L, lua_Debug*) {
  State* self = fromLua(L);
  if (!self || self->instructionBudget_ == 0) return;
  int step = lua_gethookcount(L);
  self->instructionsRun_ += static_cast<std::uint64_t>(step);
  if (self->instructionsRun_ <= self->instructionBudget_) {
    if (step != kHookInterval) lua_sethook(L, countInstructions, LUA_MASKCOUNT, kHookInterval);
    return;
  }
  if (step != 1) lua_sethook(L, countInstructions, LUA_MASKCOUNT, 1);
  luaL_error(L, "the script was stopped: it ran past its budget of %f instructions",
             static_cast<lua_Number>(self->instructionBudget_));
}

State* State::fromLua(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* state = static_cast<State*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return state;
}

void State::reportError(const char* text) {
  if (!text) text = "(error without a message)";
  if (errorHandler_)
    errorHandler_->report(text);
  else
    system::writeLog(vel::MSG_ERROR, text);
}

bool State::pcall(lua_State* thread, int args, int results) {
  int base = lua_gettop(thread) - args;
  lua_rawgeti(thread, LUA_REGISTRYINDEX, messageHandlerRef_);
  lua_insert(thread, base);
  return pcallAbove(thread, args, results);
}

void State::failed(lua_State* thread) {
  reportFailure(thread);
  lua_pop(thread, 2);
}

// Reports the message on top of the thread; the stack stays as it is.
void State::reportFailure(lua_State* thread) {
  const char* text = lua_tostring(thread, -1);
  char other[kErrorTextCapacity];
  if (!text) {
    sys::formatString(other, sizeof other, "(error object is a %s value)", luaL_typename(thread, -1));
    text = other;
  }
  reportError(text);
}

bool State::loadBuffer(const char* data, std::size_t size, const char* chunkName) {
  if (loadText(L_, data, size, chunkName) == 0) return true;
  reportError(lua_tostring(L_, -1));
  lua_pop(L_, 1);
  return false;
}

void State::getGlobal(const char* name) { lua_getfield(L_, LUA_GLOBALSINDEX, name); }

void State::pushString(const char* text) {
  if (text)
    lua_pushstring(L_, text);
  else
    lua_pushnil(L_);
}

void State::pushNumber(float value) { lua_pushnumber(L_, value); }

void State::pushBoolean(bool value) { lua_pushboolean(L_, value); }

void State::pushPointer(void* pointer) {
  if (pointer)
    lua_pushlightuserdata(L_, pointer);
  else
    lua_pushnil(L_);
}

void State::pop(int count) { lua_settop(L_, -count - 1); }

}  // namespace lua::vm
