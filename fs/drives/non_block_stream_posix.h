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

// A host drive's streaming reader. Its ring is refilled by a worker thread
// of its own with pread, one refill at a time: a new one is issued only after
// the last has ended. A cancel raises the generation and waits for the
// refill in flight, which gives up between reads once it sees the new
// generation; so a seek or a close never races a read into the ring.
// Positions are 64-bit.
class NON_BLOCK_STREAM_WIN32 : public NON_BLOCK_STREAM, private thread::Runnable {
 public:
  static constexpr std::uint32_t kDriveBufferSize = 131072;

  NON_BLOCK_STREAM_WIN32(WIN32_DRIVE_COMMON* drive, std::uint32_t bufferSize);
  ~NON_BLOCK_STREAM_WIN32() override;

  void Close() override;
  // Refuses an empty file (FS_ERROR_EOF): there is nothing to loop over.
  int Open(const char* path) override;
  int CloseFile() override;
  bool IsPending() override;
  // The ring starts over at the end of the file, so the stream is never
  // short of data: always true.
  bool IsAtEnd() override { return true; }
  // A refill that failed gives FS_ERROR_READ_FAULT.
  int Read(void* destination, std::uint64_t size, std::uint64_t* readOut) override;
  // A position past the end of the file gives FS_ERROR_BAD_ARGUMENTS.
  int Seek(std::uint64_t position) override;

  // The drive hands the stream out once until its Close.
  bool take();
  bool isFree() const { return free_; }

 private:
  struct Refill {
    int fd;
    std::uint64_t fileSize;
    std::uint64_t from;  // file offset of the first byte
    std::uint32_t count;
    std::uint32_t into;  // ring offset
    std::uint64_t generation;
  };

  void run() override;
  bool serve(const Refill& refill);
  // The consumer has used n bytes from the front of the ring.
  int advance(std::uint32_t n);
  // Waits for the refill in flight; its result.
  int waitForRefill();
  void cancelRefill();

  WIN32_DRIVE_COMMON* drive_;
  bool free_ = true;
  std::uint8_t* ring_;
  int fd_ = -1;
  std::uint64_t fileSize_ = 0;
  std::uint64_t position_ = 0;  // file offset of the byte after the ring's last
  std::unique_ptr<thread::RunnableRunner> worker_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Under the mutex.
  Refill refill_{};
  bool pending_ = false;
  bool quit_ = false;
  int result_ = 0;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace fs
