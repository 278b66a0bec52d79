#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/thread/runnable_runner.h"
#include "fs/drives/non_block.h"

namespace fs {

class WIN32_DRIVE_COMMON;

// A host drive's loader. One worker thread, made on the first transfer and
// kept until Close, moves the file in pieces of at most 10 MiB; a stop
// request takes effect between pieces. The caller's thread opens the file
// (names are resolved by the drive, on the file system's thread) and waits
// on a condition for the worker to close it: nothing spins and nothing is
// killed. A load hints the kernel at a sequential read; a save reaches the
// disk before its file is closed.
class NON_BLOCK_WIN32 : public NON_BLOCK, private thread::Runnable {
 public:
  static constexpr std::uint32_t kPieceSize = 10u << 20;

  explicit NON_BLOCK_WIN32(WIN32_DRIVE_COMMON* drive);
  ~NON_BLOCK_WIN32() override;

  // Also stops and joins the worker, and frees the loader for the drive.
  void Close() override;
  int LoadFileNonBlock(const char* path, void* buffer, std::uint32_t size) override;
  int SaveFileNonBlock(const char* path, const void* buffer, std::uint32_t size) override;
  int IsNonBlockComplete(std::uint32_t* done) override;
  int CancelNonBlock() override;

  // The drive hands a loader out once until its Close.
  bool take();
  bool taken() const { return taken_; }

 private:
  enum class Job { kNone, kRead, kWrite };

  void run() override;
  int start(Job job, const char* path, void* buffer, std::uint32_t size);
  // Moves the pieces of the transfer; false when one fails.
  bool transfer(Job job, int fd, std::uint8_t* buffer, std::uint32_t total);
  // Stops a transfer that still owns its file and waits for the file to close.
  void stopAndWait(std::unique_lock<std::mutex>& lock);

  WIN32_DRIVE_COMMON* drive_;
  bool taken_ = false;
  std::unique_ptr<thread::RunnableRunner> worker_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Under the mutex: what the worker is to do and the file it owns until it closes it.
  Job job_ = Job::kNone;
  bool quit_ = false;
  int fd_ = -1;
  std::uint8_t* buffer_ = nullptr;
  std::uint32_t total_ = 0;
  // Also set by the worker when a piece fails.
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> done_{0};
};

}  // namespace fs
