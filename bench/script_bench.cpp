// Calls across the script boundary: a bound method found through a class's
// __index beside the same C function called as a plain global, and a
// protected call through lua::vm::Call beside a raw lua_pcall.
#include <benchmark/benchmark.h>

#include <lua.hpp>


#include "script/lua/system/script_system.h"
#include "script/lua/vm/call.h"
#include "script/lua/vm/ref.h"
#include "script/lua/vm/state.h"
#include "script/lua/vm/traceback_ref.h"
#include "script/lua/wrap/object_handle.h"
#include "script/lua/wrap/registration.h"

namespace {

constexpr int kCallsPerLoop = 1000;

int gCounter = 0;
int gClassRef = LUA_NOREF;
int gBumpRef = LUA_NOREF;

const lua::wrap::Member kMembers[] = {lua::wrap::member("bump", &gBumpRef)};
lua::wrap::KeyMemo<2> gMemo;

int bump(lua_State* L) {
  gCounter += static_cast<int>(lua_tonumber(L, -1));
  return 0;
}

int index(lua_State* L) { return lua::wrap::pushMember(L, 2, kMembers, gMemo); }

// The script system with a class "bench.Counter" and a box "counter" of it.
lua::vm::State* startWithCounterClass() {
  if (!lua::system::mainState() && !lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize))
    return nullptr;
  lua::vm::State* state = lua::system::mainState();
  lua_State* L = state->luaState();
  lua::wrap::beginGlobalModule(L);
  lua::wrap::beginNamespace(L, "bench");
  lua::wrap::beginClass(L, "Counter");
  gBumpRef = lua::wrap::registerMethod(L, "bump", bump);
  lua::wrap::setMetamethod(L, "__index", index);
  lua::wrap::keepMembers(L, kMembers, gMemo);
  gClassRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 2);
  lua::wrap::pushBox(L, &gCounter, false, gClassRef);
  lua_setglobal(L, "counter");
  lua_pushcfunction(L, bump);
  lua_setglobal(L, "bump");
  return state;
}

void runLoop(benchmark::State& bs, const char* code) {
  lua::vm::State* state = startWithCounterClass();
  if (!state) {
    bs.SkipWithError("no script state");
    return;
  }
  lua_State* L = state->luaState();
  lua::vm::Ref loop(state);
  state->loadBuffer(code, std::char_traits<char>::length(code), "=bench");
  loop.store(L);
  for (auto _ : bs) {
    loop.push();
    lua_pcall(L, 0, 0, 0);
  }
  loop.release();
  bs.counters["per_call"] =
      benchmark::Counter(kCallsPerLoop, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  lua::system::shutdown();
}

void BM_BoundMethodThroughIndex(benchmark::State& bs) {
  runLoop(bs, "local c = counter for i = 1, 1000 do c:bump(1) end");
}
BENCHMARK(BM_BoundMethodThroughIndex);

// The same arguments as the method call, the box included.
void BM_PlainCFunction(benchmark::State& bs) {
  runLoop(bs, "local c, f = counter, bump for i = 1, 1000 do f(c, 1) end");
}
BENCHMARK(BM_PlainCFunction);

// One call into Lua a time, from the system side.
void BM_CallThroughVmCall(benchmark::State& bs) {
  lua::vm::State* state = startWithCounterClass();
  lua_State* L = state->luaState();
  state->loadBuffer("local n = ... return n + 1", 26, "=bench");
  lua::vm::Ref function(state);
  function.store(L);
  for (auto _ : bs) {
    lua::vm::Call call(state, &function);
    call.begin();
    call.pushNumber(1.0f);
    call.invoke(1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    call.popResults();
  }
  function.release();
  lua::system::shutdown();
}
BENCHMARK(BM_CallThroughVmCall);

void BM_RawLuaPcall(benchmark::State& bs) {
  lua::vm::State* state = startWithCounterClass();
  lua_State* L = state->luaState();
  luaL_loadbuffer(L, "local n = ... return n + 1", 26, "=bench");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : bs) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 1.0);
    lua_pcall(L, 1, 1, 0);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  lua::system::shutdown();
}
BENCHMARK(BM_RawLuaPcall);

// The same with debug.traceback as message handler, as the system's calls have it.
void BM_RawLuaPcallWithTraceback(benchmark::State& bs) {
  lua::vm::State* state = startWithCounterClass();
  lua_State* L = state->luaState();
  luaL_loadbuffer(L, "local n = ... return n + 1", 26, "=bench");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // The state's own reference: outside developer mode scripts see no debug table.
  int traceback = lua::vm::tracebackRef()->ref();
  for (auto _ : bs) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, traceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 1.0);
    lua_pcall(L, 1, 1, -3);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 2);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  lua::system::shutdown();
}
BENCHMARK(BM_RawLuaPcallWithTraceback);

}  // namespace
