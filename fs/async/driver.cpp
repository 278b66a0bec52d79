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
// Each slot is looked at before the exchange: a turn passes most slots by,
// and an exchange that fails still takes the slot's line for writing.
Request* Driver::nextInState(std::atomic<std::uint32_t>& cursor, bool claim) {
  const Request::State wanted = claim ? Request::kFree : Request::kQueued;
  const std::uint32_t from = cursor.load(std::memory_order_relaxed);
  std::uint32_t at = from;
  for (std::uint32_t looked = 0; looked < slotCount_; ++looked) {
    Request& r = slots_[at];
    if (r.state() == wanted && (claim ? r.tryClaim() : r.tryStart())) {
      // Stored only when it moves: the other cursor and the ring's fields share its line.
      if (at != from) cursor.store(at, std::memory_order_relaxed);
      return &r;
    }
    if (++at == slotCount_) at = 0;
  }
  return nullptr;
}

Request* Driver::claimFreeRequest() { return nextInState(claimCursor_, true); }

Request* Driver::takeQueuedRequest() { return nextInState(takeCursor_, false); }

}  // namespace fs::async
