#include "fs/drives/host_io.h"

#include <unistd.h>

#include <cerrno>

namespace fs::detail {

bool readAt(int fd, void* buffer, std::uint64_t size, std::uint64_t offset) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = ::pread(fd, at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::uint64_t>(n);
  }
  return true;
}

bool writeAt(int fd, const void* buffer, std::uint64_t size, std::uint64_t offset) {
  const auto* at = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace fs::detail
