/*
 * Puts new contents at a path in one step: the bytes go to a temporary file in the same folder,
 * and a rename moves it over the target only after the write and the close have succeeded. A
 * failure after the temporary was created removes it again, and the target keeps its old contents.
 */
#include "tools/host/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace tools::host {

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
    // Only a taken name is worth another try; other errors go back at once, and 16 taken names
    // give -1.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

}  // namespace

bool replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  // The rename would put the file in place of whatever is there.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(error, "not a regular file: " + path);
  std::string temporary;
  int fd = createTemporary(path, &temporary);
  if (fd < 0) return fail(error, "cannot create a temporary file beside " + path);
  bool ok = writeAll(fd, bytes.data(), bytes.size());
  // close stands on the left so that it runs even after a failed write; it can also report a write
  // error that came late.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    std::remove(temporary.c_str());
    return fail(error, "cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail(error, "cannot rename " + temporary + " to " + path);
  }
  return true;
}

}  // namespace tools::host
