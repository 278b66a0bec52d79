/*
 * Measures reading one 8 MiB file out of archives, one archive per decoder kind, beside pread of
 * the stored bytes and zlib's inflate of the same content. A fixture built on first use writes the
 * archives to a temporary folder and mounts them, and the benchmarks share it until the program
 * ends. Where a benchmark takes an argument, it is the kind, which indexes both kKinds and the
 * fixture's drivers. The small-read benchmarks compare a driver's count of decoded blocks before
 * and after their loop.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fs/archive/game_archive_random_access_driver.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "tools/archive/archive_writer.h"

namespace {

namespace ga = fs::async::gamearchive;
using fs::async::File;
using fs::async::MountTable;

// A whole multiple of the sizes below: 8 chunks, 128 blocks or 32768 small reads. The read loops
// rely on this, since they ask for a full read at every step and would otherwise run past the end.
constexpr std::size_t kFileSize = 8u << 20;
constexpr std::uint32_t kBlockSize = 64 * 1024;
constexpr std::uint32_t kChunk = 1u << 20;
constexpr std::uint32_t kSmallRead = 256;
// The index is the kind number handed to the writer, so the order matters. The name also becomes
// the archive's file name, its mount point and the benchmark's label.
constexpr const char* kKinds[ga::kDecoderKinds] = {"copy", "rle", "dict-var", "dict-fixed"};

// Game-like content: words, numbers and runs, about three to one for the dictionaries.
std::string content() {
  static const char* words[] = {"vertex ", "normal ", "texcoord ", "0.000000 ", "1.000000 ", "material ", "\n"};
  // The fixed seed gives the same bytes on every run, so stored sizes and speeds can be compared
  // between runs.
  std::mt19937 gen(42);
  std::string s;
  while (s.size() < kFileSize) {
    // One draw picks both the branch and its content. 336 divides by 16 and gives a run of 136
    // bytes of value 1; 25 gives the text "25 "; 23 gives words[2], "texcoord ". A run can be
    // empty, as with 4000, and the loop then just draws again.
    std::uint32_t r = gen();
    if (r % 16 == 0)
      s.append(r % 200, static_cast<char>(r >> 8));
    else if (r % 5 == 0)
      s += std::to_string(r % 100000) + " ";
    else
      s += words[r % 7];
  }
  // The last piece may overshoot, so the text is cut to the exact size the read loops expect.
  s.resize(kFileSize);
  return s;
}

// One archive per decoder kind holding the same file, in a folder read by a
// local-folder root driver; each archive mounted under its kind's name.
class Fixture {
 public:
  Fixture() : data_(content()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velbench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    root_ = mkdtemp(pattern.data());
    MountTable::create();
    // The root comes first: the archives below are written by host path but opened as "/copy.ga"
    // and the like, through this mount.
    MountTable::get()->mount(fs::async::win32::createWin32PathDriver(128, root_.c_str(), false), "/");
    for (std::uint32_t kind = 0; kind < ga::kDecoderKinds; ++kind) {
      tools::archive::ArchiveWriter w(tools::archive::WriterOptions{kBlockSize, 512});
      w.addFile("big.bin", data_, tools::archive::Encoding{kind, {}});
      std::string name = std::string(kKinds[kind]) + ".ga";
      w.writeFile(root_ + "/" + name);
      drivers_[kind] = ga::createRandomAccessDriver(128, ("/" + name).c_str(), false);
      // The kind's name becomes a folder, so the copy archive's file opens as "/copy/big.bin".
      MountTable::get()->mount(drivers_[kind], ("/" + std::string(kKinds[kind]) + "/").c_str());
    }
  }
  ~Fixture() {
    // Drops the references held here, then the table with its mounts, and deletes the folder only
    // after that.
    for (auto& d : drivers_) d.reset();
    MountTable::destroy();
    std::filesystem::remove_all(root_);
  }

  const std::string& data() const { return data_; }
  ga::GameArchiveRandomAccessDriver* driver(int kind) const { return drivers_[kind].get(); }
  std::string archivePath(int kind) const { return root_ + "/" + kKinds[kind] + ".ga"; }

 private:
  std::string data_;
  std::string root_;
  cstl::RefPtr<ga::GameArchiveRandomAccessDriver> drivers_[ga::kDecoderKinds];
};

// Built once, on the first call. Each benchmark calls it before its timed loop, so writing the
// archives is not measured.
Fixture& fixture() {
  static Fixture f;
  return f;
}

File* openBig(benchmark::State& state, int kind) {
  // Called for its effect: the mounts must exist before the table is asked for a file.
  fixture();
  File* f = MountTable::get()->openFile(("/" + std::string(kKinds[kind]) + "/big.bin").c_str());
  // On failure the run is marked as an error and null goes back; callers then return before their
  // loop. Otherwise the caller closes the file.
  if (!f) state.SkipWithError("archive file not found");
  return f;
}

void BM_ArchiveRead(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  File* f = openBig(state, kind);
  if (!f) return;
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    for (std::uint32_t at = 0; at < kFileSize; at += kChunk)
      if (!f->readSync(at, kChunk, buffer.data())) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  // Counts unpacked bytes, so the rate compares directly with the inflate benchmark, but not with
  // BM_PreadStored, which counts stored bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  state.SetLabel(kKinds[kind]);
  f->close();
}
BENCHMARK(BM_ArchiveRead)->DenseRange(0, ga::kDecoderKinds - 1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The stored bytes of the same archive, read with pread(2) as they lie.
void BM_PreadStored(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  Fixture& fx = fixture();
  int fd = ::open(fx.archivePath(kind).c_str(), O_RDONLY | O_CLOEXEC);
  std::uint64_t from = fx.driver(kind)->header().dataOffset;
  // Seeking to the end yields the file size. The moved position does not matter, as pread takes
  // its own offset.
  std::uint64_t end = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END));
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    // The last read may be shorter than a chunk; pread then returns a smaller positive count,
    // which passes the check.
    for (std::uint64_t at = from; at < end; at += kChunk)
      if (::pread(fd, buffer.data(), kChunk, static_cast<off_t>(at)) <= 0) state.SkipWithError("pread failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (end - from)));
  state.SetLabel(std::string(kKinds[kind]) + " stored " + std::to_string((end - from) >> 10) + " KiB");
}
BENCHMARK(BM_PreadStored)->DenseRange(0, ga::kDecoderKinds - 1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const std::string& data = fixture().data();
  // compressBound gives the worst case to allocate for. compress2 then overwrites packedSize with
  // the real length, which the loop and the label use, while the vector keeps its larger size.
  uLongf packedSize = compressBound(data.size());
  std::vector<Bytef> packed(packedSize);
  compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  std::vector<Bytef> out(data.size());
  for (auto _ : state) {
    // Set again on every pass, because uncompress reads it as the room available and overwrites it
    // with the length produced.
    uLongf outSize = out.size();
    if (uncompress(out.data(), &outSize, packed.data(), packedSize) != Z_OK) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.SetLabel("level 6, stored " + std::to_string(packedSize >> 10) + " KiB");
}
BENCHMARK(BM_ZlibInflate)->UseRealTime()->Unit(benchmark::kMillisecond);

// 256-byte reads at random offsets; counts the blocks decoded per read.
void BM_RandomSmallReads(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  File* f = openBig(state, kind);
  if (!f) return;
  std::mt19937 gen(3);
  char buffer[kSmallRead];
  // The driver is shared with the other benchmarks and its count runs on, so only the difference
  // belongs to this run.
  std::uint64_t before = fixture().driver(kind)->blocksDecoded();
  for (auto _ : state) {
    // The highest offset is 8388351, and 256 bytes from there still end inside the file.
    std::uint32_t at = gen() % (kFileSize - kSmallRead);
    if (!f->readSync(at, kSmallRead, buffer)) state.SkipWithError("read failed");
  }
  double decodes = static_cast<double>(fixture().driver(kind)->blocksDecoded() - before);
  state.counters["decodes_per_read"] = decodes / static_cast<double>(state.iterations());
  state.SetLabel(kKinds[kind]);
  f->close();
}
BENCHMARK(BM_RandomSmallReads)->DenseRange(0, ga::kDecoderKinds - 1)->UseRealTime();

// 256-byte reads one after another: the cache should decode each block once.
void BM_SequentialSmallReads(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  File* f = openBig(state, kind);
  if (!f) return;
  char buffer[kSmallRead];
  std::uint64_t before = fixture().driver(kind)->blocksDecoded();
  std::uint64_t reads = 0;
  for (auto _ : state) {
    for (std::uint32_t at = 0; at < kFileSize; at += kSmallRead, ++reads)
      if (!f->readSync(at, kSmallRead, buffer)) state.SkipWithError("read failed");
  }
  double decodes = static_cast<double>(fixture().driver(kind)->blocksDecoded() - before);
  // 8 MiB over 64 KiB is 128 blocks a pass. A result of 1 means one decode per block and pass;
  // since 256 reads fall in each block, a decode on every read would give 256.
  double blocks = static_cast<double>(state.iterations()) * (kFileSize / kBlockSize);
  state.counters["decodes_per_block"] = decodes / blocks;
  state.counters["reads"] = static_cast<double>(reads);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  state.SetLabel(kKinds[kind]);
  f->close();
}
BENCHMARK(BM_SequentialSmallReads)->DenseRange(0, ga::kDecoderKinds - 1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
