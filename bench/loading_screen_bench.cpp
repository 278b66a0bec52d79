// The loading screen's thread while the main thread loads the demo harbour
// through the level loader, in the game's own process beside its data: the
// intervals between the thread's cycles on the wall clock, p50 and p99,
// beside a bare thread that only paces 40 ms under the same load, same run.
// And the common data loader's loadNow of the demo's common scene (the
// loading screen's, "/common/lscreen.sbf") as the main thread's stall,
// beside a plain pread of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/start/application.h"
#include "app/game/orn/loader.h"
#include "core/thread/thread_object.h"
#include "game/level/level.h"
#include "game/loading/common_data_loader.h"
#include "game/loading/loading_screen.h"
#include "game/ports/widgets.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMaxFrames = 5000;
constexpr std::uint32_t kCycleMs = 40;

using Clock = std::chrono::steady_clock;

// The "Sign": no handlers of its own; each advance is one cycle of the thread.
struct CycleWidget final : game::ports::Widget {
  bool isRoot() const override { return false; }
  gprj::HDL_RENDER_SCN* renderHandler() override { return nullptr; }
  ornp::HDL_TIMER* timerHandler() override { return nullptr; }
  void setVisible(bool) override {}
  void update(float) override { cycles.push_back(Clock::now()); }
  void render() override {}
  std::vector<Clock::time_point> cycles;
};

struct OneWidget final : game::ports::Widgets {
  game::ports::Widget* create(const char*) override { return &widget; }
  void release(game::ports::Widget*) override {}
  CycleWidget widget;
};

OneWidget gWidgets;

orn::APPLICATION* game() {
  static orn::APPLICATION* app = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string options = (std::filesystem::temp_directory_path() / "loading_screen_bench_options").string();
    static orn::APPLICATION made;
    bool started = made.Init(("loading_screen_bench -dev -ini " + options).c_str());
    // Over the start-up's widget port, before the screen's own scene comes in.
    game::ports::installWidgets(&gWidgets);
    std::atexit([] {
      game::LoadingScreen::destroy();
      made.Shutdown();
    });
    return started ? &made : nullptr;
  }();
  return app;
}

bool tickUntil(orn::APPLICATION& app, bool running) {
  for (int i = 0; i < kMaxFrames; ++i) {
    if (game::Level::get()->isRunning() == running) return true;
    app.Tick(kFrame);
  }
  return false;
}

// The harbour from its request to a running level (unloaded first when it runs).
bool loadHarbour(orn::APPLICATION& app) {
  orn::LOADER* loader = orn::LOADER::Instance();
  return loader && loader->RequestMap("harbour", nullptr) &&
         (!game::Level::get()->isRunning() || tickUntil(app, false)) && tickUntil(app, true);
}

// p50 and p99 of the intervals between the times, in milliseconds.
void reportIntervals(benchmark::State& state, const std::vector<Clock::time_point>& times) {
  std::vector<double> intervals;
  for (std::size_t i = 1; i < times.size(); ++i)
    intervals.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
  if (intervals.empty()) {
    state.SkipWithError("no cycles");
    return;
  }
  std::sort(intervals.begin(), intervals.end());
  auto at = [&](double q) { return intervals[std::min(intervals.size() - 1, static_cast<std::size_t>(q * intervals.size()))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["cycles"] = static_cast<double>(intervals.size());
}

void BM_ScreenCyclesWhileTheHarbourLoads(benchmark::State& state) {
  orn::APPLICATION* app = game();
  if (!app || !game::Level::get()) {
    state.SkipWithError("the game did not start");
    return;
  }
  // Made by the start-up; its own scene comes in before the first level's.
  game::LoadingScreen* screen = game::LoadingScreen::get();
  for (int i = 0; screen && i < kMaxFrames && screen->isProcessing(); ++i) screen->updateLoading(kFrame);
  if (!screen || !screen->getWidget()) {
    state.SkipWithError("the loading screen has no widget");
    return;
  }
  std::vector<Clock::time_point> cycles;
  for (auto _ : state) {
    {
      std::lock_guard<std::recursive_mutex> lock(orn::renderLock());
      gWidgets.widget.cycles.clear();
    }
    // Shown with the request, as the flow does; the harbour's script hides it.
    screen->setVisible(true);
    Clock::time_point start = Clock::now();
    bool loaded = loadHarbour(*app);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    std::lock_guard<std::recursive_mutex> lock(orn::renderLock());
    cycles.insert(cycles.end(), gWidgets.widget.cycles.begin(), gWidgets.widget.cycles.end());
    if (!loaded) {
      state.SkipWithError("the harbour did not load");
      return;
    }
  }
  reportIntervals(state, cycles);
}
BENCHMARK(BM_ScreenCyclesWhileTheHarbourLoads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: a thread that sleeps out 40 ms cycles and does nothing else.
void BM_BareThreadPacingWhileTheHarbourLoads(benchmark::State& state) {
  orn::APPLICATION* app = game();
  if (!app || !game::Level::get()) {
    state.SkipWithError("the game did not start");
    return;
  }
  // The screen's thread stays quiet meanwhile.
  if (game::LoadingScreen::exists()) game::LoadingScreen::get()->setVisible(false);
  std::vector<Clock::time_point> cycles;
  for (auto _ : state) {
    std::atomic<bool> running{true};
    std::vector<Clock::time_point> times;
    std::thread pacer([&] {
      Clock::time_point last = Clock::now();
      while (running.load()) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count();
        if (elapsed < kCycleMs) thread::ThreadObject::sleepMs(static_cast<std::uint32_t>(kCycleMs - elapsed));
        last = Clock::now();
        times.push_back(last);
      }
    });
    Clock::time_point start = Clock::now();
    bool loaded = loadHarbour(*app);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    running = false;
    pacer.join();
    cycles.insert(cycles.end(), times.begin(), times.end());
    if (!loaded) {
      state.SkipWithError("the harbour did not load");
      return;
    }
  }
  if (game::LoadingScreen::exists()) game::LoadingScreen::get()->setVisible(true);
  reportIntervals(state, cycles);
}
BENCHMARK(BM_BareThreadPacingWhileTheHarbourLoads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// loadNow of the common scene from its request to resident, then unloaded again.
void BM_LoadNowCommonScene(benchmark::State& state) {
  orn::APPLICATION* app = game();
  game::CommonDataLoader* loader = game::CommonDataLoader::get();
  if (!app || !loader) {
    state.SkipWithError("the game did not start");
    return;
  }
  // A scene is resident through one loader at a time: the screen lets its own go.
  game::LoadingScreen::destroy();
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    bool loaded = loader->loadNow("/common/lscreen.sbf");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!loaded) {
      state.SkipWithError("the common scene did not load");
      return;
    }
    loader->unload("/common/lscreen.sbf");
    for (int i = 0; i < kMaxFrames && loader->isProcessing(); ++i) loader->update(kFrame);
  }
}
BENCHMARK(BM_LoadNowCommonScene)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The peer: the same file read whole with pread.
void BM_PreadCommonScene(benchmark::State& state) {
  orn::APPLICATION* app = game();
  if (!app) {
    state.SkipWithError("the game did not start");
    return;
  }
  int fd = open((std::string(app->ProgramFolder()) + "/common/lscreen.sbf").c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("no common scene");
    return;
  }
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    off_t at = 0;
    ssize_t n;
    while ((n = pread(fd, buffer.data(), buffer.size(), at)) > 0) at += n;
    benchmark::DoNotOptimize(buffer.data());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  close(fd);
}
BENCHMARK(BM_PreadCommonScene)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
