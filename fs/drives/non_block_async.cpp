#include "fs/drives/non_block_async.h"

#include <chrono>

#include "fs/async/driver.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"
#include "fs/drives/errors.h"

namespace fs {

namespace {

// How long a wait sleeps between pumps of a driver that serves on the caller's thread.
constexpr std::chrono::milliseconds kPumpInterval{4};

}  // namespace

NON_BLOCK_ASYNC::~NON_BLOCK_ASYNC() { Close(); }

void NON_BLOCK_ASYNC::waitForRead(std::unique_lock<std::mutex>& lock) {
  while (reading_) {
    if (readEnded_.wait_for(lock, kPumpInterval, [this] { return !reading_; })) return;
    async::Driver* driver = file_->driver();
    lock.unlock();
    driver->pump();
    lock.lock();
  }
}

void NON_BLOCK_ASYNC::closeFile(std::unique_lock<std::mutex>& lock) {
  waitForRead(lock);
  if (!file_) return;
  async::File* file = file_;
  file_ = nullptr;
  // Without the tree its drivers, and the file with them, are gone already.
  if (!async::MountTable::get()) return;
  lock.unlock();
  file->close();
  lock.lock();
}

void NON_BLOCK_ASYNC::Close() {
  std::unique_lock<std::mutex> lock(mutex_);
  closeFile(lock);
}

int NON_BLOCK_ASYNC::LoadFileNonBlock(const char* path, void* buffer, std::uint32_t size) {
  if (!path) return FS_ERROR_FILE_NOT_FOUND;
  if (!buffer) return FS_ERROR_BAD_ARGUMENTS;
  std::unique_lock<std::mutex> lock(mutex_);
  if (file_) stop_ = true;
  closeFile(lock);
  async::MountTable* table = async::MountTable::get();
  async::File* file = table ? table->openFile(path) : nullptr;
  if (!file) return FS_ERROR_FILE_NOT_FOUND;
  std::uint32_t total = file->getSize() < size ? file->getSize() : size;
  file_ = file;
  stop_ = false;
  // An empty transfer has nothing to queue and is complete at once.
  if (total == 0) return FS_ERROR_IN_PROGRESS;
  reading_ = true;
  // Drivers may serve the read inside this call, and the handler takes the lock.
  lock.unlock();
  async::Request* request = file->read(0, total, buffer, this, nullptr);
  lock.lock();
  if (!request) {
    // Every slot of the driver is busy: the load fails rather than wait.
    reading_ = false;
    stop_ = true;
  }
  return FS_ERROR_IN_PROGRESS;
}

int NON_BLOCK_ASYNC::SaveFileNonBlock(const char*, const void*, std::uint32_t) { return FS_ERROR_UNSUPPORTED; }

int NON_BLOCK_ASYNC::IsNonBlockComplete(std::uint32_t* done) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_) return FS_ERROR_GENERAL;
  if (done) *done = 0;
  return file_ && !reading_ ? FS_ERROR_NONE : FS_ERROR_IN_PROGRESS;
}

int NON_BLOCK_ASYNC::CancelNonBlock() {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_ = true;
  waitForRead(lock);
  return FS_ERROR_NONE;
}

void NON_BLOCK_ASYNC::onCompleted(async::File*, async::Request* request, void*) { ended(request, false); }

void NON_BLOCK_ASYNC::onCancelled(async::File*, async::Request* request, void*) { ended(request, true); }

// On the serving thread. The slot goes back first; the notice is given under
// the lock, so the loader cannot be gone before it has been told.
void NON_BLOCK_ASYNC::ended(async::Request* request, bool failed) {
  request->release();
  std::lock_guard<std::mutex> lock(mutex_);
  reading_ = false;
  if (failed) stop_ = true;
  readEnded_.notify_all();
}

}  // namespace fs
