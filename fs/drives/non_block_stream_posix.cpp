/*
 * Keeps a buffer filled with the next bytes of a file by reading ahead on a worker. Read copies
 * from the front of the ring, then advance shifts the rest down and queues a refill for the freed
 * tail, which run picks up and serve reads. While pending_ is set the ring belongs to the worker,
 * so the calling thread waits for it to clear before it touches the ring or closes the file.
 */
#include "fs/drives/non_block_stream_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "fs/drives/errors.h"
#include "fs/drives/host_io.h"
#include "fs/drives/host_drive.h"

namespace fs {

namespace {

constexpr const char* kWorkerName = "fs.NonBlockStrm";
constexpr std::align_val_t kRingAlignment{16};

std::uint8_t* allocRing(std::uint32_t size) {
  // A null ring, from size 0 or a failed allocation, is reported by Open as FS_ERROR_MEMORY.
  if (size == 0) return nullptr;
  return static_cast<std::uint8_t*>(::operator new[](size, kRingAlignment, std::nothrow));
}

}  // namespace

NON_BLOCK_STREAM_WIN32::NON_BLOCK_STREAM_WIN32(WIN32_DRIVE_COMMON* drive, std::uint32_t bufferSize)
    : NON_BLOCK_STREAM(bufferSize), drive_(drive), ring_(allocRing(bufferSize)) {}

NON_BLOCK_STREAM_WIN32::~NON_BLOCK_STREAM_WIN32() {
  // The order matters: this ends the refill, quit_ then lets the idle worker return, and the ring
  // is freed only after the join because the worker writes into it.
  CloseFile();
  if (worker_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      changed_.notify_all();
    }
    worker_->join();
  }
  if (ring_) ::operator delete[](ring_, kRingAlignment);
}

bool NON_BLOCK_STREAM_WIN32::take() {
  if (!free_) return false;
  free_ = false;
  return true;
}

void NON_BLOCK_STREAM_WIN32::Close() {
  CloseFile();
  free_ = true;
}

int NON_BLOCK_STREAM_WIN32::Open(const char* path) {
  if (!path) return FS_ERROR_FILE_NOT_FOUND;
  CloseFile();
  if (!ring_) return FS_ERROR_MEMORY;
  std::uint64_t size = 0;
  int error = FS_ERROR_NONE;
  int fd = drive_->openForTransfer(path, false, &size, &error);
  if (fd < 0) return FS_ERROR_FILE_NOT_FOUND;
  // On an empty file a refill would never get any nearer to filling the ring.
  if (size == 0) {
    ::close(fd);
    return FS_ERROR_EOF;
  }
  if (!detail::ensureWorker(worker_, this, kWorkerName)) {
    ::close(fd);
    return FS_ERROR_FUNCTION;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  fileSize_ = size;
  position_ = 0;
  // Counting the whole ring as used queues a refill of all of it. Nothing waits for it here, so a
  // read error first shows in Read.
  return advance(bufferSize_);
}

int NON_BLOCK_STREAM_WIN32::CloseFile() {
  if (fd_ < 0) return FS_ERROR_NONE;
  // The descriptor may be closed only when no refill uses it, as its number could be reused under
  // a running pread.
  cancelRefill();
  ::close(fd_);
  fd_ = -1;
  return FS_ERROR_NONE;
}

bool NON_BLOCK_STREAM_WIN32::IsPending() {
  if (fd_ < 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

int NON_BLOCK_STREAM_WIN32::Read(void* destination, std::uint64_t size, std::uint64_t* readOut) {
  if (readOut) *readOut = 0;
  if (!destination || fd_ < 0) return FS_ERROR_BAD_ARGUMENTS;
  auto* to = static_cast<std::uint8_t*>(destination);
  for (;;) {
    // After a failed refill each Read gives the error again, until a Seek or a new Open clears it.
    if (int error = waitForRefill(); error != FS_ERROR_NONE) return error;
    // With a ring of 131072 bytes, a read of 300000 takes 131072, 131072 and 37856, waiting for a
    // refill before each copy.
    std::uint32_t n = size > bufferSize_ ? bufferSize_ : static_cast<std::uint32_t>(size);
    std::memcpy(to, ring_, n);
    to += n;
    size -= n;
    if (readOut) *readOut += n;
    int error = advance(n);
    if (error != FS_ERROR_NONE || size == 0) return error;
  }
}

int NON_BLOCK_STREAM_WIN32::Seek(std::uint64_t position) {
  if (fd_ < 0 || position > fileSize_) return FS_ERROR_BAD_ARGUMENTS;
  cancelRefill();
  position_ = position;
  return advance(bufferSize_);
}

// No refill may be in flight here, as the ring is moved without the lock. With a ring of 100 and n
// = 30, 70 bytes move to the front and the refill writes 30 at ring offset 70.
int NON_BLOCK_STREAM_WIN32::advance(std::uint32_t n) {
  if (n == 0) return FS_ERROR_NONE;
  std::memmove(ring_, ring_ + n, bufferSize_ - n);
  Refill refill{fd_, fileSize_, position_, n, bufferSize_ - n, generation_.load(std::memory_order_acquire)};
  // Where the refill ends: at the end of the file it goes on from offset 0.
  std::uint64_t left = n;
  if (position_ + left > fileSize_) {
    left -= fileSize_ - position_;
    // A ring larger than the file can wrap more than once: for a file of 50 bytes and a refill of
    // 120 from offset 0, left is 70 and the position becomes 69 % 50 + 1 = 20.
    position_ = left > fileSize_ ? (left - 1) % fileSize_ + 1 : left;
  } else {
    position_ += left;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  refill_ = refill;
  pending_ = true;
  result_ = FS_ERROR_NONE;
  changed_.notify_all();
  return FS_ERROR_NONE;
}

int NON_BLOCK_STREAM_WIN32::waitForRefill() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  return result_;
}

void NON_BLOCK_STREAM_WIN32::cancelRefill() {
  // Raised before the wait so that serve can give up between reads. A request not yet picked up
  // still passes through run, which clears pending_.
  generation_.fetch_add(1, std::memory_order_acq_rel);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  result_ = FS_ERROR_NONE;
}

void NON_BLOCK_STREAM_WIN32::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || refill_.count != 0; });
    if (refill_.count == 0) return;
    Refill refill = refill_;
    // A count of 0 marks the request as taken; otherwise the next pass would serve it again.
    refill_.count = 0;
    lock.unlock();
    bool ok = serve(refill);
    lock.lock();
    if (refill.generation == generation_.load(std::memory_order_acquire) && !ok) result_ = FS_ERROR_READ_FAULT;
    pending_ = false;
    changed_.notify_all();
  }
}

bool NON_BLOCK_STREAM_WIN32::serve(const Refill& refill) {
  std::uint64_t fileSize = refill.fileSize;
  std::uint64_t from = refill.from;
  std::uint8_t* into = ring_ + refill.into;
  std::uint32_t left = refill.count;
  while (left > 0) {
    if (generation_.load(std::memory_order_acquire) != refill.generation) return true;
    // The start may equal the file size, after a seek to the end or a refill that stopped exactly
    // there.
    if (from >= fileSize) from = 0;
    std::uint64_t rest = fileSize - from;
    std::uint32_t n = rest < left ? static_cast<std::uint32_t>(rest) : left;
    if (!detail::readAt(refill.fd, into, n, from)) return false;
    into += n;
    from += n;
    left -= n;
  }
  return true;
}

}  // namespace fs
