// One game event delivered through the hub to 1 and to 32 script handlers'
// bridges (messenger, protected call, the script class's caller and method),
// beside raw lua_rawgeti + lua_pcall of the very function each messenger
// holds, with the same argument, in the same run.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "bindings/root.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"
#include "script/lua/wrap/messenger.h"

namespace {

// The hub, a script state with every binding, and `count` handlers added.
class Handlers {
 public:
  // Each step returns on failure and leaves ready_ false, so callers must ask ready() before they
  // use L() or functions(). The constructor still finishes normally in that case, so the
  // destructor runs after a partial setup too.
  explicit Handlers(int count) {
    if (!fs::async::MountTable::create()) return;
    auto driver = fs::async::win32::createWin32PathDriver(2, SCRIPT_DATA_DIR, false);
    if (!driver || !fs::async::MountTable::get()->mount(driver, "/scripts/")) return;
    if (!orn::GameEventManager::create()) return;
    if (!lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize)) return;
    state_ = lua::system::mainState();
    state_->setInstructionBudget(0);
    lua_State* L = state_->luaState();
    orn::luawrap::registerAll(L);
    // The global table ALL keeps every handler reachable, so the garbage collector cannot take one
    // during the run, and its indexes 1 to count let the loop below find each handler again.
    std::string code = "H = class(orn.GameEventHandler) function H:onCheatPressed(n) self.last = n end ALL = {}"
                       " for i = 1, " + std::to_string(count) +
                       " do ALL[i] = H() orn.GameEventManager.instance():addHandler(ALL[i].this) end";
    if (!state_->loadBuffer(code.data(), code.size(), "=bench") || !state_->pcall(L, 0, 0)) return;
    // The function behind each handler's messenger.
    for (int i = 1; i <= count; ++i) {
      std::string get = "return ALL[" + std::to_string(i) + "].this._luawrap_onCheatPressedMessenger";
      if (!state_->loadBuffer(get.data(), get.size(), "=bench") || !state_->pcall(L, 0, 1)) return;
      lua::wrap::Messenger* m = lua::wrap::toMessenger(L, -1);
      // Popped before the null check, so the stack is level on both paths and the lookups of 32
      // handlers leave nothing behind.
      lua_pop(L, 1);
      if (!m) return;
      // A Lua registry index, not the function itself. Nothing here releases it, so it is usable
      // only while the script state and its handlers live.
      functions_.push_back(m->handler().ref());
    }
    // Compares with the hub's own count, so a handler that was not added, or one left over from
    // elsewhere, makes the setup fail.
    ready_ = orn::GameEventManager::get()->handlerCount() == static_cast<std::uint32_t>(count);
  }
  // Takes things down in the reverse order of setup: the script state goes while the hub its
  // handlers were added to still exists.
  ~Handlers() {
    lua::system::shutdown();
    orn::GameEventManager::destroy();
    fs::async::MountTable::destroy();
  }

  bool ready() const { return ready_; }
  lua_State* L() const { return state_->luaState(); }
  const std::vector<int>& functions() const { return functions_; }

 private:
  lua::vm::State* state_ = nullptr;
  std::vector<int> functions_;
  bool ready_ = false;
};

// The flags multiply count by the iterations, divide by the time and invert the result, which
// gives seconds per handler call. With 32 handlers, 1000 events in 3.2 ms come out as 100 ns.
void perHandler(benchmark::State& bs, int count) {
  bs.counters["per_handler"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EventThroughBridges(benchmark::State& bs) {
  int count = static_cast<int>(bs.range(0));
  Handlers handlers(count);
  if (!handlers.ready()) {
    bs.SkipWithError("no handlers");
    return;
  }
  orn::GameEventManager* hub = orn::GameEventManager::get();
  // One call reaches all handlers; the value 7 is the same one that the raw benchmark pushes.
  for (auto _ : bs) hub->onCheatPressed(7);
  perHandler(bs, count);
}
BENCHMARK(BM_EventThroughBridges)->Arg(1)->Arg(32);

void BM_RawRegistryCallOfTheSameFunctions(benchmark::State& bs) {
  int count = static_cast<int>(bs.range(0));
  // The same setup as for the bridges, so the functions called here are the ones the messengers
  // hold.
  Handlers handlers(count);
  if (!handlers.ready()) {
    bs.SkipWithError("no handlers");
    return;
  }
  lua_State* L = handlers.L();
  for (auto _ : bs) {
    for (int ref : handlers.functions()) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushnumber(L, 7);
      // A successful call takes the function and its argument off the stack and leaves no result.
      // A failed one leaves an error message, which must be popped or the stack would grow with
      // each iteration.
      if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
  }
  perHandler(bs, count);
}
BENCHMARK(BM_RawRegistryCallOfTheSameFunctions)->Arg(1)->Arg(32);

}  // namespace
