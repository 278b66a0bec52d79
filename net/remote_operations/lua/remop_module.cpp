/*
 * Connects scripts to the job scheduler and to the standard client end point. registerModule
 * builds the Lua tables once and keeps them by registry reference, and the functions that scripts
 * call find their tables through those references. enqueueJob hands a coroutine to the scheduler,
 * while getInstance boxes a remote stub and gives it the class stored for the interface's slot.
 * That class must therefore be stored with setScriptClass before a script asks for the stub.
 */
#include "net/remote_operations/lua/remop_module.h"

#include <lua.hpp>

#include <new>

#include "core/mem/allocation.h"
#include "net/remote_operations/client_end_point.h"
#include "net/remote_operations/lua/conx_helper.h"
#include "net/remote_operations/lua/script_jobs.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/buffer_allocator.h"
#include "script/lua/vm/ref.h"
#include "script/lua/vm/state.h"
#include "script/lua/wrap/object_handle.h"
#include "script/lua/wrap/registration.h"

namespace remop::lua {

namespace {

constexpr int kNone = ::lua::vm::Ref::kNone;
constexpr char kInfoExpected[] = "remop: instance info light userdata expected";

::lua::vm::State* gState = nullptr;
// Registry table from interface slot to stub class: setScriptClass fills it, applyScriptClass
// reads it.
int gScriptClassesRef = kNone;
int gFinalizersRef = kNone;
int gEndPointClassRef = kNone;

// The coroutine goes to the caller and also into the registry: without that reference it could be
// collected before the scheduler starts it. With one argument, index 2 is the new thread itself,
// which is not a function, so no finalizer is stored.
int enqueueJob(lua_State* L) {
  if (lua_type(L, 1) != LUA_TFUNCTION || lua_iscfunction(L, 1)) luaL_argerror(L, 1, "remop: Lua function expected");
  lua_State* thread = lua_newthread(L);
  const int co = lua_gettop(L);
  lua_pushvalue(L, co);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, 2)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, gFinalizersRef);
    lua_pushvalue(L, co);
    lua_pushvalue(L, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  // The debugger's table of threads names the coroutine, when there is one.
  lua_getfield(L, LUA_REGISTRYINDEX, "ThreadTable");
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, co);
    lua_gettable(L, -2);
    if (lua_istable(L, -1)) {
      lua_pushliteral(L, "remop.worker");
      lua_setfield(L, -2, "name");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 1);
  // The function moves to the coroutine's own stack, where the first lua_resume expects to find
  // it.
  lua_xmove(L, thread, 1);
  if (!detail::appendStartJob(thread, ref)) {
    // A failed append does not take over the reference, so it is dropped here before the error
    // unwinds.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return luaL_error(L, "remop: no memory for a job");
  }
  lua_settop(L, co);
  return 1;
}

// Cancelling another coroutine only marks its job, which a pass of the scheduler ends later. For
// the caller's own coroutine the yield hands control back to the scheduler, so nothing after the
// call runs.
int cancelJob(lua_State* L) {
  lua_State* thread = lua_tothread(L, 1);
  if (!thread) luaL_argerror(L, 1, "remop: enqueued job entry (thread) expected");
  // A coroutine that cancels itself stops here; its job ends at once.
  if (detail::cancelJobOf(thread) && thread == L && lua_pushthread(L) == 0) return lua_yield(L, 0);
  return 0;
}

int getStandardClientEndPoint(lua_State* L) {
  ClientEndPoint* endPoint = remop::getStandardClientEndPoint();
  if (!endPoint || gEndPointClassRef == kNone) {
    lua_pushnil(L);
    return 1;
  }
  ::lua::wrap::pushBox(L, endPoint, false, gEndPointClassRef);
  return 1;
}

ClientEndPoint* checkEndPoint(lua_State* L) {
  return static_cast<ClientEndPoint*>(
      ::lua::wrap::checkBoxOf(L, 1, gEndPointClassRef, "remop.ClientEndPoint")->object);
}

InterfaceInfo checkInfo(lua_State* L, int index) {
  if (!lua_islightuserdata(L, index)) luaL_argerror(L, index, kInfoExpected);
  return reinterpret_cast<InterfaceInfo>(lua_touserdata(L, index));
}

int getInstance(lua_State* L) {
  ClientEndPoint* endPoint = checkEndPoint(L);
  InterfaceInfo info = checkInfo(L, 2);
  if (!endPoint || !info) {
    lua_pushnil(L);
    return 1;
  }
  InterfaceInfoRecord record{};
  info(record);
  InterfaceRef stub = endPoint->getInstance(info);
  ::lua::vm::BufferAllocator* allocator = ::lua::vm::getAllocator();
  void* room = stub && allocator ? mem::allocate(sizeof(InterfaceRef), MEM_NEW_IN(allocator->pool()),
                                                 alignof(InterfaceRef))
                                 : nullptr;
  if (!room) {
    lua_pushnil(L);
    return 1;
  }
  // Of no registered class: the slot's stub class is its metatable.
  ::lua::wrap::pushBox(L, new (room) InterfaceRef(stub), true, kNone);
  applyScriptClass(L, record.scriptClass);
  return 1;
}

int setInstance(lua_State* L) {
  checkEndPoint(L);
  checkInfo(L, 2);
  if (!lua_istable(L, 3)) luaL_argerror(L, 3, kInfoExpected);
  return 0;
}

}  // namespace

bool registerModule(::lua::vm::State* state) {
  if (!state) return false;
  if (gState) return gState == state;
  // The helper comes first because it can fail: gState is then still null and registration can be
  // tried again.
  if (!createConxHelper(state)) return false;
  gState = state;
  lua_State* L = state->luaState();
  lua_newtable(L);
  gScriptClassesRef = luaL_ref(L, LUA_REGISTRYINDEX);
  ::lua::wrap::beginGlobalModule(L);
  ::lua::wrap::beginNamespace(L, "remop");
  // The table is its own metatable with weak keys, so being a key here does not keep a coroutine
  // alive.
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_pushvalue(L, -1);
  gFinalizersRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setfield(L, -2, "jobFinalizers");
  ::lua::wrap::registerMethod(L, "enqueueJob", enqueueJob);
  ::lua::wrap::registerMethod(L, "cancelJob", cancelJob);
  ::lua::wrap::registerMethod(L, "getStandardClientEndPoint", getStandardClientEndPoint);
  lua_getfield(L, -1, "ClientEndPoint");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    ::lua::wrap::beginClass(L, "ClientEndPoint");
  }
  ::lua::wrap::registerMethod(L, "getInstance", getInstance);
  ::lua::wrap::registerMethod(L, "setInstance", setInstance);
  // Boxes use this class as their metatable, and __index pointing back to it lets them find its
  // methods.
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, -1);
  gEndPointClassRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 3);
  detail::setJobsState(state, gFinalizersRef);
  ::lua::system::addShutdownHook(shutdown);
  return true;
}

void shutdown() {
  // Jobs go first: freeing them releases their coroutine references through the state that the
  // next line takes away.
  detail::freeAllJobs();
  detail::setJobsState(nullptr, kNone);
  // A second call, such as the hook after an explicit shutdown, finds no state and skips the
  // references.
  if (gState) {
    lua_State* L = gState->luaState();
    luaL_unref(L, LUA_REGISTRYINDEX, gScriptClassesRef);
    luaL_unref(L, LUA_REGISTRYINDEX, gFinalizersRef);
    luaL_unref(L, LUA_REGISTRYINDEX, gEndPointClassRef);
  }
  gScriptClassesRef = gFinalizersRef = gEndPointClassRef = kNone;
  gState = nullptr;
  destroyConxHelper();
}

bool isRegistered() { return gState != nullptr; }

int endPointClassRef() { return gEndPointClassRef; }

void setScriptClass(lua_State* L, std::int32_t slot) {
  if (gScriptClassesRef == kNone) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, gScriptClassesRef);
  // Index -2 is the class, now below the slot table. rawseti takes the copy, so the class itself
  // is on top again after the pop.
  lua_pushvalue(L, -2);
  lua_rawseti(L, -2, slot);
  lua_pop(L, 1);
}

void applyScriptClass(lua_State* L, std::int32_t slot) {
  if (gScriptClassesRef == kNone) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, gScriptClassesRef);
  // An empty slot gives nil, and setting nil clears the value's metatable.
  lua_rawgeti(L, -1, slot);
  lua_remove(L, -2);
  lua_setmetatable(L, -2);
}

InterfaceBase* stubOf(const ::lua::wrap::ObjectHandle* box) {
  return box && box->object ? static_cast<const InterfaceRef*>(box->object)->get() : nullptr;
}

void releaseStubHolder(::lua::wrap::ObjectHandle* box) {
  if (!box || !box->object) return;
  auto* holder = static_cast<InterfaceRef*>(box->object);
  // Cleared before the release, so releasing the same box twice does nothing and stubOf then gives
  // null.
  box->object = nullptr;
  ::lua::vm::BufferAllocator* allocator = ::lua::vm::getAllocator();
  if (allocator) mem::deleteFromPool(holder, allocator->pool(), MEM_CALLER_ADDRESS());
}

}  // namespace remop::lua
