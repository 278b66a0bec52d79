/*
 * Hands a file opened on the calling thread to one worker, which moves the bytes and closes it.
 * start publishes the job under the mutex and wakes run. fd_ stays non-negative until the worker
 * has closed the file, so it is the sign of a transfer in flight: a new transfer, a cancel and
 * Close all set stop_ and wait for fd_ to go negative before they go on.
 */
#include "fs/drives/non_block_posix.h"

#include <fcntl.h>
#include <unistd.h>


#include "fs/drives/errors.h"
#include "fs/drives/host_io.h"
#include "fs/drives/host_drive.h"

namespace fs {

namespace {

constexpr const char* kWorkerName = "fs.NonBlock";

}  // namespace

NON_BLOCK_WIN32::NON_BLOCK_WIN32(WIN32_DRIVE_COMMON* drive) : drive_(drive) {}

NON_BLOCK_WIN32::~NON_BLOCK_WIN32() { Close(); }

bool NON_BLOCK_WIN32::take() {
  if (taken_) return false;
  taken_ = true;
  return true;
}

void NON_BLOCK_WIN32::stopAndWait(std::unique_lock<std::mutex>& lock) {
  if (fd_ < 0) return;
  stop_.store(true, std::memory_order_release);
  changed_.wait(lock, [this] { return fd_ < 0; });
}

void NON_BLOCK_WIN32::Close() {
  if (worker_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      stopAndWait(lock);
      // No transfer is left by now, so run finds no job and returns. The flag is cleared after the
      // join, or a worker made later would exit at once.
      quit_ = true;
      changed_.notify_all();
    }
    worker_->join();
    worker_.reset();
    quit_ = false;
  }
  taken_ = false;
}

int NON_BLOCK_WIN32::LoadFileNonBlock(const char* path, void* buffer, std::uint32_t size) {
  return start(Job::kRead, path, buffer, size);
}

int NON_BLOCK_WIN32::SaveFileNonBlock(const char* path, const void* buffer, std::uint32_t size) {
  // The worker only reads the buffer of a save.
  int result = start(Job::kWrite, path, const_cast<void*>(buffer), size);
  // From start, FS_ERROR_IN_PROGRESS means the job was queued; a save reports that as
  // FS_ERROR_NONE, and its end must still be polled.
  return result == FS_ERROR_IN_PROGRESS ? FS_ERROR_NONE : result;
}

int NON_BLOCK_WIN32::start(Job job, const char* path, void* buffer, std::uint32_t size) {
  if (!path) return FS_ERROR_FILE_NOT_FOUND;
  if (!buffer) return FS_ERROR_BAD_ARGUMENTS;
  std::unique_lock<std::mutex> lock(mutex_);
  stopAndWait(lock);
  std::uint64_t fileSize = 0;
  int error = FS_ERROR_NONE;
  int fd = drive_->openForTransfer(path, job == Job::kWrite, &fileSize, &error);
  if (fd < 0) return FS_ERROR_FILE_NOT_FOUND;
  // A new worker blocks on the mutex held here until the job below is filled in. If the thread is
  // refused, no job has been published and the descriptor is still this method's to close.
  if (!detail::ensureWorker(worker_, this, kWorkerName)) {
    ::close(fd);
    return FS_ERROR_FUNCTION;
  }
  if (job == Job::kRead) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (fileSize < size) size = static_cast<std::uint32_t>(fileSize);
  }
  job_ = job;
  fd_ = fd;
  buffer_ = static_cast<std::uint8_t*>(buffer);
  total_ = size;
  done_.store(0, std::memory_order_relaxed);
  // Cleared only after the former transfer has closed its file; clearing it before that wait would
  // let the old transfer run on.
  stop_.store(false, std::memory_order_relaxed);
  changed_.notify_all();
  return FS_ERROR_IN_PROGRESS;
}

int NON_BLOCK_WIN32::IsNonBlockComplete(std::uint32_t* done) {
  if (!worker_) return FS_ERROR_FUNCTION;
  // Under the lock: a worker that fails sets stop before it closes the file,
  // so a closed file is never read as a success beside a stale stop.
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_.load(std::memory_order_acquire)) return FS_ERROR_GENERAL;
  if (done) *done = done_.load(std::memory_order_acquire);
  return fd_ < 0 ? FS_ERROR_NONE : FS_ERROR_IN_PROGRESS;
}

int NON_BLOCK_WIN32::CancelNonBlock() {
  if (!worker_) return FS_ERROR_FUNCTION;
  std::unique_lock<std::mutex> lock(mutex_);
  // Set here as well because stopAndWait leaves it alone when no file is open: a cancel after a
  // finished transfer still makes IsNonBlockComplete answer FS_ERROR_GENERAL.
  stop_.store(true, std::memory_order_release);
  stopAndWait(lock);
  return FS_ERROR_NONE;
}

void NON_BLOCK_WIN32::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || job_ != Job::kNone; });
    if (job_ == Job::kNone) return;
    Job job = job_;
    int fd = fd_;
    std::uint8_t* buffer = buffer_;
    std::uint32_t total = total_;
    // Working on copies without the lock keeps queries and cancels from waiting for the disk.
    lock.unlock();
    if (!transfer(job, fd, buffer, total)) stop_.store(true, std::memory_order_release);
    ::close(fd);
    lock.lock();
    fd_ = -1;
    job_ = Job::kNone;
    changed_.notify_all();
  }
}

bool NON_BLOCK_WIN32::transfer(Job job, int fd, std::uint8_t* buffer, std::uint32_t total) {
  std::uint32_t done = 0;
  while (done < total && !stop_.load(std::memory_order_acquire)) {
    // A total of 25 MiB goes as pieces of 10, 10 and 5 MiB.
    std::uint32_t n = total - done < kPieceSize ? total - done : kPieceSize;
    bool moved = job == Job::kRead ? detail::readAt(fd, buffer + done, n, done) : detail::writeAt(fd, buffer + done, n, done);
    if (!moved) return false;
    done += n;
    // A save can show all its bytes here and still be in progress, because its file is closed only
    // after the flush.
    done_.store(done, std::memory_order_release);
  }
  // A cancelled save is not flushed: its file is incomplete anyway.
  if (job == Job::kWrite && !stop_.load(std::memory_order_acquire)) return ::fdatasync(fd) == 0;
  return true;
}

}  // namespace fs
