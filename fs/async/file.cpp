/*
 * Turns reads into requests on the driver's slots and sees them through to their release. A read
 * is checked, given a free slot, started and announced to the driver; the synchronous form adds a
 * handler on its own stack and waits for it. A request stays counted in pending_ until cancel
 * frees its slot, even after it has ended.
 */
#include "fs/async/file.h"

#include <thread>

#include "core/cstl/strings.h"
#include "core/thread/semaphore.h"
#include "fs/async/driver.h"
#include "fs/async/handler.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"
#include "fs/async/short_watch.h"

namespace fs::async {

namespace {

// How long readSync sleeps between pumps of a driver that serves on the caller's thread.
constexpr std::uint32_t kSyncPumpMs = 4;

class SyncReadHandler : public Handler {
 public:
  void onCancelled(File*, Request*, void*) override { ended_.release(); }
  void onCompleted(File*, Request*, void*) override { ended_.release(); }
  bool waitMs(std::uint32_t ms) { return ended_.waitMs(ms); }
  bool watch(const CpuNote& server) { return watchShortly(ended_, server); }

 private:
  thread::Semaphore ended_{1, 0};
};

}  // namespace

File::File(Driver* driver, const char* path) : driver_(driver) {
  cstl::copyStringBounded(path_, path ? path : "", sizeof path_);
}

// Offset 0xFFFFFFF0 with size 0x20 sums to 0x100000010 and is refused; in 32 bits the sum would be
// 0x10 and could pass.
bool File::acceptsRead(std::uint32_t offset, std::uint32_t size, void* buffer) {
  if (!MountTable::get() || !buffer || size < 1) return false;
  // In 64 bits: a range that wraps past 4 GiB must not pass as a short one.
  if (std::uint64_t(offset) + size > getSize()) return false;
  return acceptRead(offset, size, buffer);
}

Request* File::read(std::uint32_t offset, std::uint32_t size, void* buffer, Handler* handler, void* userData) {
  if (!acceptsRead(offset, size, buffer)) return nullptr;
  Request* request = driver_->claimFreeRequest();
  if (request) {
    // Counted before start: from then on another thread may serve the request.
    pending_.fetch_add(1, std::memory_order_acq_rel);
    request->start(this, offset, size, buffer, handler ? handler : &defaultHandler(), userData);
  }
  driver_->wake();
  return request;
}

bool File::readSync(std::uint32_t offset, std::uint32_t size, void* buffer) {
  SyncReadHandler handler;
  Request* request = read(offset, size, buffer, &handler, nullptr);
  if (!request) return false;
  driver_->pump();
  // The wait has no time limit, because the request still uses the caller's buffer and the handler
  // on this stack until it ends.
  if (!handler.watch(driver_->server())) {
    while (!handler.waitMs(kSyncPumpMs)) driver_->pump();
  }
  // Read before cancel, which frees the slot for another request.
  bool done = request->state() == Request::kDone;
  cancel(request);
  return done;
}

// A queued request is freed unserved. If the driver starts it first, that tryFree fails and the
// loop waits for the end, pumping because the driver may serve on this very thread.
void File::cancel(Request* request) {
  if (!request) return;
  if (request->tryFree(Request::kQueued)) {
    pending_.fetch_sub(1, std::memory_order_acq_rel);
    return;
  }
  while (request->state() == Request::kRunning) {
    request->driver()->pump();
    std::this_thread::yield();
  }
  // Only the release that frees the slot lowers the count.
  if (request->tryFree(Request::kDone) || request->tryFree(Request::kFailed))
    pending_.fetch_sub(1, std::memory_order_acq_rel);
}

int File::close() {
  // The driver destroys this object here, so no member may be touched afterwards.
  if (MountTable::get()) driver_->close(this);
  return 0;
}

}  // namespace fs::async
