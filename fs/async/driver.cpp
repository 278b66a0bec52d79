#include "fs/async/driver.h"

#include <new>

#include "fs/async/file.h"
#include "fs/async/request.h"

namespace fs::async {

Driver::Driver(std::uint32_t slotCount) {
  if (slotCount < 1) slotCount = 1;
  slots_ = new (std::nothrow) Request[slotCount];
  slotCount_ = slots_ ? slotCount : 0;
}

Driver::~Driver() { delete[] slots_; }

File* Driver::open(const char* path) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  File* file = doOpen(path);
  // A driver that forwards hands back another driver's file, counted there.
  if (file && file->driver() == this) openFiles_.fetch_add(1, std::memory_order_acq_rel);
  return file;
}

void Driver::close(File* file) {
  if (!file) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  openFiles_.fetch_sub(1, std::memory_order_acq_rel);
  destroyFile(file);
}

// One turn of the ring from the cursor; the cursor stays on the slot taken.
Request* Driver::nextInState(std::atomic<std::uint32_t>& cursor, bool claim) {
  std::uint32_t from = cursor.load(std::memory_order_relaxed);
  for (std::uint32_t i = 0; i < slotCount_; ++i) {
    std::uint32_t at = (from + i) % slotCount_;
    Request& r = slots_[at];
    if (claim ? r.tryClaim() : r.tryStart()) {
      cursor.store(at, std::memory_order_relaxed);
      return &r;
    }
  }
  return nullptr;
}

Request* Driver::claimFreeRequest() { return nextInState(claimCursor_, true); }

Request* Driver::takeQueuedRequest() { return nextInState(takeCursor_, false); }

}  // namespace fs::async
