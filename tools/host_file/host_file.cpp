#include "tools/host_file/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace tools {

namespace {

bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A fresh file of our own beside the target, never one (or a link) that was there.
int createTemporary(const std::string& target, std::string* name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    *name = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string writeHostFile(const std::string& hostPath, const std::uint8_t* data, std::size_t size) {
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "not a regular file: " + hostPath;
  std::string temporary;
  int fd = createTemporary(hostPath, &temporary);
  if (fd < 0) return "cannot create a temporary file beside " + hostPath;
  bool ok = writeAll(fd, data, size);
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    std::remove(temporary.c_str());
    return "cannot write " + temporary;
  }
  if (std::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    std::remove(temporary.c_str());
    return "cannot rename " + temporary + " to " + hostPath;
  }
  return "";
}

}  // namespace tools
