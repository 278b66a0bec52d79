/*
 * Replaces files through a synced temporary sibling and a rename, and reads whole files back under
 * a size limit. The data is synced before the rename, so the new name never points at bytes still
 * waiting to be written. Writing and reading both accept regular files only.
 */
#include "platform/service/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace service::detail {

namespace {

// A write may take fewer bytes than asked, so the loop moves past what was taken and asks for the
// rest. An interrupted call is repeated, and size 0 succeeds without a write.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool syncFolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  // "save" gives ".", "/save" gives "/" and "/a/save" gives "/a".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size) {
  std::string temporary = path + ".tmp";
  struct stat st;
  // Checked before the open, because opening a FIFO for writing would wait for a reader.
  if (::lstat(temporary.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, static_cast<const unsigned char*>(data), size) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  // Only a regular file or a new name is replaced.
  if (ok && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ok = false;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(temporary.c_str());
    return false;
  }
  return syncFolderOf(path);
}

bool readWholeFile(const std::string& path, std::size_t maxSize, std::string* bytes) {
  bytes->clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO; fstat then checks the very file that will be
  // read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= maxSize;
  if (ok) {
    bytes->resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
      ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A file that shrank meanwhile is taken as far as it went.
    bytes->resize(done);
  }
  ::close(fd);
  return ok;
}

}  // namespace service::detail
