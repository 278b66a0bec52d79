#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/cstl/ref_object.h"
#include "fs/async/short_watch.h"

namespace fs::async {

class File;
class Request;

// A source of files in the tree. The base counts open files and hands out
// its request slots, a ring fixed at construction; a derived driver opens and
// destroys its files and serves queued requests: it takes them with
// takeQueuedRequest, reports with setProgress and ends each with complete or
// cancel.
class Driver : public cstl::RefObject {
 public:
  explicit Driver(std::uint32_t slotCount);
  ~Driver() override;

  // Does pending work on the calling thread.
  virtual void pump() = 0;
  // Opens a file by its path below the mount point; null when there is none.
  virtual File* doOpen(const char* path) = 0;
  virtual void destroyFile(File* file) = 0;
  // A request was queued.
  virtual void wake() = 0;

  File* open(const char* path);
  void close(File* file);

  Request* claimFreeRequest();
  Request* takeQueuedRequest();

  std::int32_t openFileCount() const { return openFiles_.load(std::memory_order_acquire); }
  std::uint32_t slotCount() const { return slotCount_; }
  // Where the thread that serves the requests last ran; unknown for a driver
  // that serves on the caller's thread. A wait for a request watches for it
  // only from another processor.
  const CpuNote& server() const { return server_; }

 protected:
  // Called by the driver's own serving thread as it sets to work.
  void noteServer() { server_.note(); }

 private:
  Request* nextInState(std::atomic<std::uint32_t>& cursor, bool claim);

  std::atomic<std::int32_t> openFiles_{0};
  Request* slots_;
  std::atomic<std::uint32_t> claimCursor_{0};
  std::atomic<std::uint32_t> takeCursor_{0};
  std::uint32_t slotCount_;
  CpuNote server_;
  // Re-entrant: a driver that forwards may come back to itself on the same thread.
  std::recursive_mutex lock_;
};

}  // namespace fs::async
