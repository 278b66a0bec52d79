#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fs/drives/errors.h"
#include "fs/drives/non_block.h"
#include "fs/drives/non_block_posix.h"
#include "fs/drives/system.h"

namespace {

constexpr std::size_t kFileSize = 256u << 20;

// One 256 MiB file of real bytes in a temporary folder, a file system over
// the folder and a buffer the size of the file, touched once so that page
// faults are not counted against whoever fills it first.
class LoadSetup {
 public:
  LoadSetup() : buffer_(kFileSize) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velbench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    path_ = root_ + "/big.bin";
    std::vector<char> chunk(1u << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 2654435761u >> 24);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; fd >= 0 && done < kFileSize; done += chunk.size())
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
    if (fd >= 0) ::close(fd);
    std::memset(buffer_.data(), 1, buffer_.size());
    fs::System::Create(false);
    const char* roots[] = {root_.c_str()};
    fs::System::MountDrives(roots);
  }
  ~LoadSetup() {
    fs::System::Destroy();
    std::filesystem::remove_all(root_);
  }

  const char* path() const { return path_.c_str(); }
  const char* root() const { return root_.c_str(); }
  char* buffer() { return buffer_.data(); }

 private:
  std::string root_;
  std::string path_;
  std::vector<char> buffer_;
};

LoadSetup& setup() {
  static LoadSetup s;
  return s;
}

// Polls as a frame loop would, only much more often.
int waitForEnd(fs::NON_BLOCK* loader, std::uint32_t* done) {
  for (;;) {
    int result = loader->IsNonBlockComplete(done);
    if (result != fs::FS_ERROR_IN_PROGRESS) return result;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void BM_NonBlockLoad256MiB(benchmark::State& state) {
  LoadSetup& s = setup();
  fs::NON_BLOCK* loader = fs::System::AllocNonBlock(s.root(), 0);
  for (auto _ : state) {
    loader->LoadFileNonBlock(s.path(), s.buffer(), kFileSize);
    std::uint32_t done = 0;
    if (waitForEnd(loader, &done) != fs::FS_ERROR_NONE || done != kFileSize) state.SkipWithError("load failed");
  }
  loader->Close();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_NonBlockLoad256MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peer: the same file read straight through with pread on the calling thread.
void BM_Pread256MiB(benchmark::State& state) {
  LoadSetup& s = setup();
  for (auto _ : state) {
    int fd = ::open(s.path(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (done < kFileSize) {
      ssize_t n = ::pread(fd, s.buffer() + done, kFileSize - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != kFileSize) state.SkipWithError("pread failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Pread256MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// From "CancelNonBlock" to its return, which comes once the worker has
// closed the file: a running load has to finish the piece it is in.
void BM_NonBlockCancelLatency(benchmark::State& state) {
  LoadSetup& s = setup();
  fs::NON_BLOCK* loader = fs::System::AllocNonBlock(s.root(), 0);
  for (auto _ : state) {
    loader->LoadFileNonBlock(s.path(), s.buffer(), kFileSize);
    std::uint32_t done = 0;
    while (loader->IsNonBlockComplete(&done) == fs::FS_ERROR_IN_PROGRESS && done == 0) std::this_thread::yield();
    auto begin = std::chrono::steady_clock::now();
    loader->CancelNonBlock();
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
  loader->Close();
}
BENCHMARK(BM_NonBlockCancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer of the latency: one pread of a whole piece, the longest a cancel can wait.
void BM_PreadOnePiece(benchmark::State& state) {
  LoadSetup& s = setup();
  int fd = ::open(s.path(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state)
    if (::pread(fd, s.buffer(), fs::NON_BLOCK_WIN32::kPieceSize, 0) != fs::NON_BLOCK_WIN32::kPieceSize)
      state.SkipWithError("pread failed");
  ::close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::NON_BLOCK_WIN32::kPieceSize));
}
BENCHMARK(BM_PreadOnePiece)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
