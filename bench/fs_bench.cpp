#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/async/driver_host_path.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"

namespace {

using fs::async::MountTable;

// A game-like tree: a root folder and five mounted subfolders, each with a few files.
class Tree {
 public:
  static constexpr const char* kMounts[] = {"geometry", "scripts", "dswf", "scenes", "common"};

  Tree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velbench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    MountTable::create();
    for (const char* m : kMounts) {
      for (int i = 0; i < 20; ++i) write(std::string(m) + "/file" + std::to_string(i) + ".bin", 4096);
      MountTable::get()->mount(fs::async::win32::createWin32PathDriver(128, (root_ + "/" + m).c_str(), false),
                               ("/" + std::string(m) + "/").c_str());
    }
    write("config.orn", 64);
    MountTable::get()->mount(fs::async::win32::createWin32PathDriver(128, root_.c_str(), false), "/");
    // An installed tree is older than the first look at it.
    for (const char* m : kMounts) age(root_ + "/" + m);
    age(root_);
  }
  ~Tree() {
    MountTable::destroy();
    std::filesystem::remove_all(root_);
  }

  const std::string& root() const { return root_; }

 private:
  void write(const std::string& name, std::size_t size) {
    std::filesystem::path p = std::filesystem::path(root_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
  }

  static void age(const std::string& dir) {
    struct timespec old[2];
    clock_gettime(CLOCK_REALTIME, &old[0]);
    old[0].tv_sec -= 3600;
    old[1] = old[0];
    utimensat(AT_FDCWD, dir.c_str(), old, 0);
  }

  std::string root_;
};

void openThroughTree(benchmark::State& state, const char* path, bool expectFile) {
  Tree tree;
  for (auto _ : state) {
    fs::async::File* f = MountTable::get()->openFile(path);
    if ((f != nullptr) != expectFile) state.SkipWithError("unexpected open result");
    if (f) f->close();
  }
}

void BM_OpenFileHit(benchmark::State& state) { openThroughTree(state, "/scripts/file7.bin", true); }
BENCHMARK(BM_OpenFileHit);

void BM_OpenFileHitOtherCase(benchmark::State& state) { openThroughTree(state, "/Scripts/File7.BIN", true); }
BENCHMARK(BM_OpenFileHitOtherCase);

void BM_OpenFileMiss(benchmark::State& state) { openThroughTree(state, "/scripts/none.bin", false); }
BENCHMARK(BM_OpenFileMiss);

void plainOpen(benchmark::State& state, const char* name) {
  Tree tree;
  std::string path = tree.root() + name;
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    benchmark::DoNotOptimize(fd);
  }
}

void BM_PlainOpenHit(benchmark::State& state) { plainOpen(state, "/scripts/file7.bin"); }
BENCHMARK(BM_PlainOpenHit);

void BM_PlainOpenMiss(benchmark::State& state) { plainOpen(state, "/scripts/none.bin"); }
BENCHMARK(BM_PlainOpenMiss);

// From queuing to the waiter's wake-up: the reader's completion must end the wait at once.
void BM_ReadSync4K(benchmark::State& state) {
  Tree tree;
  fs::async::File* f = MountTable::get()->openFile("/geometry/file3.bin");
  std::vector<char> buffer(4096);
  std::vector<double> samples;
  samples.reserve(1 << 16);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!f->readSync(0, 4096, buffer.data())) state.SkipWithError("read failed");
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  f->close();
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) return;
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_ReadSync4K);

// The peer: the same 4 KiB read by pread on the caller's thread.
void BM_Pread4K(benchmark::State& state) {
  Tree tree;
  int fd = ::open((tree.root() + "/geometry/file3.bin").c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> buffer(4096);
  std::vector<double> samples;
  samples.reserve(1 << 16);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (::pread(fd, buffer.data(), 4096, 0) != 4096) state.SkipWithError("read failed");
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  ::close(fd);
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) return;
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_Pread4K);

}  // namespace
