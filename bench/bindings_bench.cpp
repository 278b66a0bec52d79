// A bound method called through a handle (the generated dispatch)
// beside the same C function called as a plain Lua global, with the script
// allocations per call counted.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "bindings/gen/counting.h"
#include "bindings/tests/counting.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/ref.h"
#include "script/lua/vm/state.h"

namespace {

constexpr int kCallsPerLoop = 1000;

struct Counting {
  lua_Alloc inner;
  void* innerData;
  long allocations;
};
Counting gCounting;

void* countingAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
  auto* c = static_cast<Counting*>(ud);
  if (newSize > oldSize) ++c->allocations;
  return c->inner(c->innerData, block, oldSize, newSize);
}

void runLoop(benchmark::State& bs, const char* code) {
  if (!lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize)) {
    bs.SkipWithError("no script state");
    return;
  }
  lua::vm::State* state = lua::system::mainState();
  lua_State* L = state->luaState();
  state->setInstructionBudget(0);
  bindingtest::registerCountingBinding(L);
  bindings::gen::test_Counted::pushObject(L, &bindingtest::gSingleton, lua::wrap::ObjectHandle::kProgram);
  lua_setglobal(L, "counter");
  // The very C function the dispatch hands out, as a global.
  state->loadBuffer("add = rawget(test.Counted, 'add')", 33, "=bench");
  state->pcall(L, 0, 0);
  lua::vm::Ref loop(state);
  state->loadBuffer(code, std::char_traits<char>::length(code), "=bench");
  loop.store(L);
  gCounting = {nullptr, nullptr, 0};
  gCounting.inner = lua_getallocf(L, &gCounting.innerData);
  lua_setallocf(L, countingAlloc, &gCounting);
  std::int64_t loops = 0;
  for (auto _ : bs) {
    loop.push();
    lua_pcall(L, 0, 0, 0);
    ++loops;
  }
  lua_setallocf(L, gCounting.inner, gCounting.innerData);
  loop.release();
  bs.counters["per_call"] =
      benchmark::Counter(kCallsPerLoop, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  bs.counters["allocations_per_call"] =
      static_cast<double>(gCounting.allocations) / static_cast<double>(loops * kCallsPerLoop);
  lua::system::shutdown();
}

void BM_BoundMethodThroughHandle(benchmark::State& bs) {
  runLoop(bs, "local c = counter for i = 1, 1000 do c:add(1) end");
}
BENCHMARK(BM_BoundMethodThroughHandle);

// The same through a name of the bindings' usual length: their median
// method name has 11 letters.
void BM_BoundMethodOfUsualNameLength(benchmark::State& bs) {
  runLoop(bs, "local c = counter for i = 1, 1000 do c:addToCounter(1) end");
}
BENCHMARK(BM_BoundMethodOfUsualNameLength);

void BM_SameFunctionAsGlobal(benchmark::State& bs) {
  runLoop(bs, "local c, f = counter, add for i = 1, 1000 do f(c, 1) end");
}
BENCHMARK(BM_SameFunctionAsGlobal);

}  // namespace
