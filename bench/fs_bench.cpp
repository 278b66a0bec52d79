/*
 * Measures opening files through the mount table against plain open, and 4 KiB reads through
 * File::readSync against pread. Every open benchmark builds its own Tree, which writes real files
 * into a temporary folder, mounts them and removes them at the end, while the read benchmarks
 * share one file that lives until the process exits. The mount table is one shared object reached
 * through get(), so each user creates it, mounts, opens and closes files, and destroys it before
 * the next user starts. The read benchmarks pass their read as a callable to timeReads, which
 * times each call and reports percentiles and context switches.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
    // mkdtemp replaces the X characters in place, so it needs a writable buffer and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "velbench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    MountTable::create();
    for (const char* m : kMounts) {
      for (int i = 0; i < 20; ++i) write(std::string(m) + "/file" + std::to_string(i) + ".bin", 4096);
      // Each subfolder gets a driver of its own, so "/scripts/file7.bin" resolves to file7.bin
      // inside root_/scripts; the root folder is mounted last, at "/".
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
    // The mounts go first, while the folders they point to still exist.
    MountTable::destroy();
    std::filesystem::remove_all(root_);
  }

  const std::string& root() const { return root_; }

 private:
  void write(const std::string& name, std::size_t size) {
    std::filesystem::path p = std::filesystem::path(root_) / name;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before anything mounts or opens it.
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
  }

  // Sets both the access time (old[0]) and the modification time (old[1]) to one hour before now.
  static void age(const std::string& dir) {
    struct timespec old[2];
    clock_gettime(CLOCK_REALTIME, &old[0]);
    old[0].tv_sec -= 3600;
    old[1] = old[0];
    utimensat(AT_FDCWD, dir.c_str(), old, 0);
  }

  std::string root_;
};

// Checks the outcome in every iteration, so a lookup that fails where a hit is expected, or the
// reverse, is reported as an error and not as a fast result. Closing each file keeps open handles
// from piling up.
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

// The files on disk have lower-case names; the open is still expected to succeed, which measures
// the cost of a lookup by a differently cased path.
void BM_OpenFileHitOtherCase(benchmark::State& state) { openThroughTree(state, "/Scripts/File7.BIN", true); }
BENCHMARK(BM_OpenFileHitOtherCase);

void BM_OpenFileMiss(benchmark::State& state) { openThroughTree(state, "/scripts/none.bin", false); }
BENCHMARK(BM_OpenFileMiss);

void plainOpen(benchmark::State& state, const char* name) {
  Tree tree;
  // The name begins with a slash and follows the folder layout, so this is the same file that the
  // mounted path leads to.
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

// The file both read benchmarks read: one file, written once, so that both
// find the same bytes in the page cache.
class ReadFolder {
 public:
  static constexpr const char* kName = "read4k.bin";
  static constexpr std::uint32_t kSize = 4096;

  ReadFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velbench-read-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::ofstream(root_ + "/" + kName, std::ios::binary) << std::string(kSize, 'x');
  }
  ~ReadFolder() { std::filesystem::remove_all(root_); }

  const std::string& root() const { return root_; }
  std::string path() const { return root_ + "/" + kName; }

 private:
  std::string root_;
};

const ReadFolder& readFolder() {
  // Built on first use and kept until exit, so repeated runs of a benchmark, and the other
  // benchmark, read the same file.
  static ReadFolder folder;
  return folder;
}

// Times every read on its own. The CPU column counts every thread of the
// process, a reader thread too; switches counts the context switches of all
// of them per read.
template <typename Read>
void timeReads(benchmark::State& state, Read read) {
  std::vector<double> samples;
  // Room for every sample is taken up front, so push_back does not reallocate between the timed
  // reads.
  samples.reserve(static_cast<std::size_t>(state.max_iterations));
  struct rusage before;
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!read()) state.SkipWithError("read failed");
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  struct rusage after;
  getrusage(RUSAGE_SELF, &after);
  // Without samples the percentile indexing and the division by n below would have nothing to work
  // on.
  if (samples.empty()) return;
  double sum = 0;
  for (double s : samples) sum += s;
  std::sort(samples.begin(), samples.end());
  auto n = static_cast<double>(samples.size());
  // Indexes into the sorted samples: 1000 samples give positions 500 and 990, and a single sample
  // gives 0 for both, so the index stays below the size.
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  state.counters["mean_us"] = sum / n;
  // Voluntary switches (a thread waiting) and involuntary ones (a thread preempted) are added
  // together.
  state.counters["switches"] =
      static_cast<double>((after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw)) / n;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ReadFolder::kSize);
}

// From queuing to the waiter's wake-up: the reader's completion must end the wait at once.
void BM_ReadSync4K(benchmark::State& state) {
  const ReadFolder& folder = readFolder();
  MountTable::create();
  MountTable::get()->mount(fs::async::win32::createWin32PathDriver(128, folder.root().c_str(), false), "/");
  fs::async::File* f = MountTable::get()->openFile(ReadFolder::kName);
  std::vector<char> buffer(ReadFolder::kSize);
  // One untimed read proves that the file can be read and brings its bytes into the page cache
  // before timing starts.
  if (!f || !f->readSync(0, ReadFolder::kSize, buffer.data())) state.SkipWithError("cannot read the file");
  if (f) timeReads(state, [&] { return f->readSync(0, ReadFolder::kSize, buffer.data()); });
  if (f) f->close();
  MountTable::destroy();
}
BENCHMARK(BM_ReadSync4K)->MeasureProcessCPUTime();

// The peer: the same 4 KiB of the same file read by pread on the caller's thread.
void BM_Pread4K(benchmark::State& state) {
  int fd = ::open(readFolder().path().c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> buffer(ReadFolder::kSize);
  // A short read counts as a failure, just like an error.
  auto read = [&] { return ::pread(fd, buffer.data(), ReadFolder::kSize, 0) == ReadFolder::kSize; };
  if (fd < 0 || !read()) state.SkipWithError("cannot read the file");
  if (fd >= 0) timeReads(state, read);
  if (fd >= 0) ::close(fd);
}
BENCHMARK(BM_Pread4K)->MeasureProcessCPUTime();

}  // namespace
