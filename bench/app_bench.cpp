/*
 * Times three kinds of dispatch: a timer tick over a collection, a window message along a chain,
 * and a command line offered to handlers. Handlers are given their collection's address, so each
 * benchmark declares the collection first, which also makes it outlive them. Building both stays
 * outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/ornp/hdl_cmd_manager.h"
#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "app/vel/command_line.h"

namespace {

struct Timer : ornp::HDL_TIMER {
  using HDL_TIMER::HDL_TIMER;
  // The running sum gives each call an effect the compiler must keep.
  void OnTimer(float step) override { benchmark::DoNotOptimize(sum += step); }
  float sum = 0.0f;
};

// One frame's timer dispatch over as many handlers as the game registers.
void BM_TimerUpdate(benchmark::State& state) {
  ornp::HDL_TIMER_COLLECTION timers;
  std::vector<std::unique_ptr<Timer>> handlers;
  // 37 and 1000 share no factor, so up to 1000 handlers get different first arguments, in mixed
  // order: 27 gives 999, 28 gives 36.
  for (int i = 0; i < state.range(0); ++i)
    handlers.push_back(std::make_unique<Timer>(static_cast<std::uint32_t>(i * 37 % 1000), &timers));
  for (auto _ : state) timers.Update(0.016f);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TimerUpdate)->Arg(30);

struct Listener : ornp::HDL_WND_MESSAGE {
  using HDL_WND_MESSAGE::HDL_WND_MESSAGE;
  std::int32_t OnWndMessage(const platform::window::Message& msg, ornp::WindowResult*) override {
    benchmark::DoNotOptimize(msg.message);
    // No listener claims the message, so no claim can end a dispatch early.
    return ornp::kWndNotHandled;
  }
};

void BM_WndMessageDispatch(benchmark::State& state) {
  ornp::HDL_WND_MESSAGE_COLLECTION chain;
  std::vector<std::unique_ptr<Listener>> handlers;
  for (int i = 0; i < 6; ++i) handlers.push_back(std::make_unique<Listener>(&chain));
  platform::window::Message msg{0, platform::window::WM_MOUSEMOVE, 0, 0};
  ornp::WindowResult result = 0;
  for (auto _ : state) benchmark::DoNotOptimize(chain.Dispatch(msg, &result));
}
BENCHMARK(BM_WndMessageDispatch);

// A command line that the last of nine handlers claims.
void BM_CmdExecute(benchmark::State& state) {
  struct Last : ornp::HDL_CMD_MANAGER {
    using HDL_CMD_MANAGER::HDL_CMD_MANAGER;
    std::int32_t ExecuteCommand(const char*, const vel::COMMAND_LINE& cmd) override {
      // Claims by count alone: "Set FixedTime 16" has three words.
      return cmd.Count() == 3 ? ornp::kCmdDone : ornp::kCmdNotMine;
    }
  };
  ornp::HDL_CMD_MANAGER_COLLECTION commands;
  std::vector<std::unique_ptr<ornp::HDL_CMD_MANAGER>> handlers;
  for (int i = 0; i < 8; ++i) handlers.push_back(std::make_unique<ornp::HDL_CMD_MANAGER>(500, &commands));
  handlers.push_back(std::make_unique<Last>(601, &commands));
  for (auto _ : state) benchmark::DoNotOptimize(commands.Execute("Set FixedTime 16"));
}
BENCHMARK(BM_CmdExecute);

}  // namespace
