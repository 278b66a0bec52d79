#pragma once

#include <atomic>
#include <cstdint>

#include "core/vel/path.h"

namespace fs::async {

class Driver;
class Handler;
class Request;

// A file opened through the tree. Reads are queued as requests on the
// driver's slots; the owner of a request releases it exactly once.
class File {
 public:
  File(Driver* driver, const char* path);
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  virtual std::uint32_t getSize() = 0;
  virtual ~File() = default;
  // The driver's own test of a read the range test has accepted.
  virtual bool acceptRead(std::uint32_t offset, std::uint32_t size, void* buffer) = 0;

  // Queues a read and wakes the driver; null when the read is refused or
  // every slot of the driver is in use (the driver is woken all the same).
  Request* read(std::uint32_t offset, std::uint32_t size, void* buffer, Handler* handler, void* userData);
  // Reads and waits; true when every byte arrived.
  bool readSync(std::uint32_t offset, std::uint32_t size, void* buffer);
  // Releases a request of this file, waiting for it when it is being served.
  void cancel(Request* request);
  // Gives the file back to its driver, which destroys it.
  int close();

  // The whole test of read: a buffer, at least one byte, inside the file, and the driver's own.
  bool acceptsRead(std::uint32_t offset, std::uint32_t size, void* buffer);

  Driver* driver() const { return driver_; }
  const char* path() const { return path_; }
  std::int32_t pendingRequests() const { return pending_.load(std::memory_order_acquire); }

 private:
  Driver* driver_;  // not counted: a file never outlives its driver
  char path_[vel::path::kMaxPath];
  std::atomic<std::int32_t> pending_{0};
};

}  // namespace fs::async
