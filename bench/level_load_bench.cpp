// The demo harbour from its request to a running level, in the game's own
// process beside its data (the program is built into the game's folder):
// the whole time, and the longest frame on the way against the 150 ms the
// scene loader may take a frame; beside a plain pread of the scene's files,
// same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/start/application.h"
#include "app/game/orn/loader.h"
#include "game/level/level.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMaxFrames = 5000;

using Clock = std::chrono::steady_clock;

orn::APPLICATION* game() {
  static orn::APPLICATION* app = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string options = (std::filesystem::temp_directory_path() / "level_load_bench_options").string();
    static orn::APPLICATION made;
    bool started = made.Init(("level_load_bench -dev -ini " + options).c_str());
    // The game's threads end with its shutdown, before the statics go.
    std::atexit([] { made.Shutdown(); });
    return started ? &made : nullptr;
  }();
  return app;
}

// Frames until the level's state is the one asked; the longest of them.
bool tickUntil(orn::APPLICATION& app, bool running, double* longestMs, int* frames) {
  for (int i = 0; i < kMaxFrames; ++i) {
    if (game::Level::get()->isRunning() == running) return true;
    Clock::time_point start = Clock::now();
    app.Tick(kFrame);
    *longestMs = std::max(*longestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++*frames;
  }
  return false;
}

void BM_HarbourRequestToRunning(benchmark::State& state) {
  orn::APPLICATION* app = game();
  orn::LOADER* loader = orn::LOADER::Instance();
  if (!app || !loader || !game::Level::get()) {
    state.SkipWithError("the game did not start");
    return;
  }
  double longestMs = 0;
  int frames = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    // A loaded harbour is unloaded first: the level stops, then runs again.
    bool loaded = loader->RequestMap("harbour", nullptr) &&
                  (!game::Level::get()->isRunning() || tickUntil(*app, false, &longestMs, &frames)) &&
                  tickUntil(*app, true, &longestMs, &frames);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!loaded) {
      state.SkipWithError("the harbour did not load");
      return;
    }
  }
  state.counters["longest_frame_ms"] = longestMs;
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HarbourRequestToRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: every file of the harbour's scene read whole with pread.
void BM_PreadHarbourScene(benchmark::State& state) {
  orn::APPLICATION* app = game();
  if (!app) {
    state.SkipWithError("the game did not start");
    return;
  }
  std::vector<int> files;
  std::vector<char> buffer;
  std::size_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(app->ProgramFolder()) + "/scenes/harbour")) {
    if (!entry.is_regular_file()) continue;
    int fd = open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    files.push_back(fd);
    buffer.resize(std::max<std::size_t>(buffer.size(), entry.file_size()));
    total += entry.file_size();
  }
  if (files.empty()) state.SkipWithError("no scene files");
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (int fd : files) {
      off_t at = 0;
      ssize_t n;
      while ((n = pread(fd, buffer.data(), buffer.size(), at)) > 0) at += n;
    }
    benchmark::DoNotOptimize(buffer.data());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  for (int fd : files) close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_PreadHarbourScene)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
