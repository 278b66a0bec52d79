#include "script/lua/vm/state.h"

#include <lua.hpp>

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
#include "script/lua/vm/traceback_ref.h"
#include "script/lua/wrap/base_functions.h"
#include "script/lua/wrap/messenger.h"
#include "script/lua/wrap/object_handle.h"

namespace lua::vm {

namespace {

// The registry key under which a state keeps its own address.
const char kStateKey = 0;

constexpr std::size_t kErrorTextCapacity = 128;

// An error outside any protected call: Lua ends the process when this returns.
int panic(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  system::writeLog(vel::MSG_FATAL, text ? text : "unprotected script error");
  return 0;
}

void clearField(lua_State* L, const char* table, const char* field) {
  lua_getglobal(L, table);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    lua_setfield(L, -2, field);
  }
  lua_pop(L, 1);
}

// Nothing a script loads may run a program or native code: the file and C
// searchers go with package.loadlib, so only preloaded modules and the
// prelude's searcher (over the file tree) remain.
void dropUnsafeFunctions(lua_State* L) {
  clearField(L, "os", "execute");
  clearField(L, "io", "popen");
  clearField(L, "package", "loadlib");
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);
  lua_rawseti(L, -2, 1);
  lua_setfield(L, -3, "loaders");
  lua_pop(L, 2);
}

void setGlobalString(lua_State* L, const char* name, const char* value) {
  lua_pushstring(L, value);
  lua_setglobal(L, name);
}

// The message handler: debug.traceback as the state was built with it, kept
// in the registry, so that no script can take tracebacks away (and no
// lookup by name slows every call); a state without the reference looks it up.
void pushTraceback(const State* state, lua_State* thread) {
  TracebackRef* ref = tracebackRef();
  if (ref && ref->state() == state) {
    ref->push(thread);
    return;
  }
  lua_getglobal(thread, "debug");
  if (lua_istable(thread, -1))
    lua_getfield(thread, -1, "traceback");
  else
    lua_pushnil(thread);
  lua_remove(thread, -2);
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
  dropUnsafeFunctions(L);
  // No scope object here: a memory error leaves this frame by longjmp.
  qo::profile::enterScope(mem::ownCodeAddress());
  bool traceback = createTracebackRef(self);
  qo::profile::leaveScope();
  if (!traceback) luaL_error(L, "no memory for the traceback reference");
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
  pushTraceback(this, thread);
  lua_insert(thread, base);
  int status = lua_pcall(thread, args, results, base);
  if (status != 0) {
    const char* text = lua_tostring(thread, -1);
    char other[kErrorTextCapacity];
    if (!text) {
      sys::formatString(other, sizeof other, "(error object is a %s value)", luaL_typename(thread, -1));
      text = other;
    }
    reportError(text);
    lua_pop(thread, 1);
  }
  lua_remove(thread, base);
  return status == 0;
}

bool State::loadBuffer(const char* data, std::size_t size, const char* chunkName) {
  if (luaL_loadbuffer(L_, data, size, chunkName) == 0) return true;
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
