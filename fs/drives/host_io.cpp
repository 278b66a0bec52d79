/*
 * Moves whole blocks with pread and pwrite through one retry loop shared by both directions, and
 * starts the worker threads of transfer objects.
 */
#include "fs/drives/host_io.h"

#include <unistd.h>

#include <cerrno>
#include <new>

namespace fs::detail {

namespace {

constexpr thread::ThreadSettings kWorkerSettings{thread::Priority(0), thread::StackSize(256u << 10)};

template <typename Byte, typename Call>
bool wholeAt(Byte* at, std::uint64_t size, std::uint64_t offset, Call call) {
  while (size > 0) {
    ssize_t n = call(at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A count of 0, as at the end of a file, is a failure too, since bytes are still owed.
    if (n <= 0) return false;
    // If 4 of 10 bytes moved, the next call asks for 6 at offset + 4.
    at += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

bool readAt(int fd, void* buffer, std::uint64_t size, std::uint64_t offset) {
  return wholeAt(static_cast<char*>(buffer), size, offset,
                 [fd](char* at, std::uint64_t n, off_t o) { return ::pread(fd, at, n, o); });
}

bool writeAt(int fd, const void* buffer, std::uint64_t size, std::uint64_t offset) {
  return wholeAt(static_cast<const char*>(buffer), size, offset,
                 [fd](const char* at, std::uint64_t n, off_t o) { return ::pwrite(fd, at, n, o); });
}

bool ensureWorker(std::unique_ptr<thread::RunnableRunner>& worker, thread::Runnable* body, const char* name) {
  if (worker) return true;
  worker.reset(new (std::nothrow) thread::RunnableRunner(body, kWorkerSettings, name));
  if (worker && worker->start()) return true;
  // Dropping a runner that did not start keeps a non-null worker meaning a started one, so a later
  // call tries again.
  worker.reset();
  return false;
}

}  // namespace fs::detail
