/*
 * Maps the stream interface onto a POSIX descriptor. Both public openers meet in openIn, which
 * turns the flags into openat flags, checks what was opened and only then fills the stream's
 * fields. Transfers check fd_ and the stored access first and use the kernel's file position, so
 * nothing is buffered here. closeHandle gives an opened stream's descriptor back, reached from
 * Close and from the destructor.
 */
#include "fs/streams/file_stream_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "fs/async/exact_case.h"
#include "fs/drives/system.h"
#include "fs/streams/open_flags.h"

namespace fs {

namespace {

// The flags are tested in order and the first match wins: OPENEXIST together with OPENALWAYS gives
// 0, so a missing file is not created. With none of them the file is created or emptied.
int creationFlags(std::uint32_t flags) {
  if (flags & OPEN_FILE_CREATENEW) return O_CREAT | O_EXCL;
  if (flags & OPEN_FILE_OPENEXIST) return 0;
  if (flags & OPEN_FILE_CREATEALWAYS) return O_CREAT | O_TRUNC;
  if (flags & (OPEN_FILE_OPENALWAYS | OPEN_FILE_APPEND)) return O_CREAT;
  return O_CREAT | O_TRUNC;
}

int accessFlags(std::uint32_t access) {
  switch (access) {
    case OPEN_FILE_WRITE: return O_WRONLY;
    case OPEN_FILE_READWRITE: return O_RDWR;
    default: return O_RDONLY;
  }
}

}  // namespace

FILE_STREAM_WIN32* FILE_STREAM_WIN32::Open(const char* path, std::uint32_t access, std::uint32_t share,
                                           std::uint32_t flags, bool exactCase) {
  return openIn(AT_FDCWD, path, access, share, flags, exactCase, 0);
}

FILE_STREAM_WIN32* FILE_STREAM_WIN32::OpenAt(int dirfd, const char* name, std::uint32_t access, std::uint32_t share,
                                             std::uint32_t flags) {
  return openIn(dirfd, name, access, share, flags, false, O_NOFOLLOW);
}

FILE_STREAM_WIN32* FILE_STREAM_WIN32::openIn(int dirfd, const char* name, std::uint32_t access, std::uint32_t share,
                                             std::uint32_t flags, bool exactCase, int extraFlags) {
  // Set up front so that the refusals below, which make no system call, still leave a reason in
  // errno.
  errno = EINVAL;
  if (!name || access > OPEN_FILE_READWRITE) return nullptr;
  bool writes = access == OPEN_FILE_WRITE || access == OPEN_FILE_READWRITE;
  // Truncating a file one may not write would destroy data behind the caller's back.
  if ((flags & OPEN_FILE_TRUNC) && !writes) return nullptr;
  int oflags = O_CLOEXEC | extraFlags;
  if (access == OPEN_FILE_QUERY) {
    // An O_PATH descriptor serves fstat but not reads, writes or lseek, which is why Tell and Seek
    // turn this access away.
    oflags |= O_PATH;
  } else {
    oflags |= accessFlags(access) | creationFlags(flags);
    if (flags & OPEN_FILE_TRUNC) oflags |= O_TRUNC;
  }

  // Allocated before the open, so running out of memory here cannot leave a file created or
  // emptied.
  auto* stream = new (std::nothrow) FILE_STREAM_WIN32();
  if (!stream) {
    errno = ENOMEM;
    return nullptr;
  }
  int fd;
  do fd = ::openat(dirfd, name, oflags, 0666);
  while (fd < 0 && errno == EINTR);
  // Saved because the ::close below may overwrite errno.
  int error = errno;
  struct stat st;
  bool ok = fd >= 0 && ::fstat(fd, &st) == 0;
  // A read-only open of a folder succeeds, so it has to be caught here.
  if (ok && S_ISDIR(st.st_mode)) {
    ok = false;
    error = EISDIR;
  }
  if (ok && exactCase && !win32::isExactCaseOnDisk(fd, name, true)) {
    ok = false;
    error = ENOENT;
  }
  if (!ok) {
    if (fd >= 0) ::close(fd);
    delete stream;
    errno = error;
    return nullptr;
  }
  if (flags & OPEN_FILE_SELFDELETE) ::unlinkat(dirfd, name, 0);
  // Sets the starting position and nothing more: O_APPEND is not used, so after a Seek the writes
  // land where it went.
  if ((flags & OPEN_FILE_APPEND) && access != OPEN_FILE_QUERY) ::lseek(fd, 0, SEEK_END);
  stream->fd_ = fd;
  stream->access_ = access;
  stream->share_ = share;
  stream->flags_ = flags;
  return stream;
}

void FILE_STREAM_WIN32::countAsOpenFile() {
  // One stream counts once, however often this is called, to match the single noteFileClosed in
  // closeHandle.
  if (counted_) return;
  counted_ = true;
  System::noteFileOpened();
}

FILE_STREAM_WIN32::~FILE_STREAM_WIN32() { closeHandle(); }

bool FILE_STREAM_WIN32::closeHandle() {
  if (fd_ < 0) return false;
  int fd = fd_;
  // Cleared before closing, so a second call, as from the destructor after Close, finds no
  // descriptor and cannot close a number reused meanwhile.
  fd_ = -1;
  if (counted_) System::noteFileClosed();
  counted_ = false;
  // A close interrupted by a signal has still released the descriptor on Linux.
  return ::close(fd) == 0 || errno == EINTR;
}

bool FILE_STREAM_WIN32::Close() {
  bool closed = closeHandle();
  destroySelf();
  return closed;
}

bool FILE_STREAM_WIN32::canRead() const {
  return fd_ >= 0 && (access_ == OPEN_FILE_READ || access_ == OPEN_FILE_READWRITE);
}

bool FILE_STREAM_WIN32::canWrite() const {
  return fd_ >= 0 && (access_ == OPEN_FILE_WRITE || access_ == OPEN_FILE_READWRITE);
}

std::uint64_t FILE_STREAM_WIN32::Tell() {
  if (fd_ < 0 || access_ == OPEN_FILE_QUERY) return 0;
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

std::uint64_t FILE_STREAM_WIN32::Seek(std::int64_t offset, int origin) {
  if (fd_ < 0 || access_ == OPEN_FILE_QUERY) return 0;
  int whence;
  switch (origin) {
    case FS_SEEK_SET: whence = SEEK_SET; break;
    case FS_SEEK_CUR: whence = SEEK_CUR; break;
    case FS_SEEK_END: whence = SEEK_END; break;
    default: return Tell();
  }
  off_t at = ::lseek(fd_, offset, whence);
  return at < 0 ? kSeekFailed : static_cast<std::uint64_t>(at);
}

// A query-only stream gives 0 for both and so counts as being at its end.
bool FILE_STREAM_WIN32::IsEOF() { return Tell() >= GetFileSize(); }

std::uint64_t FILE_STREAM_WIN32::GetFileSize() {
  if (fd_ < 0 || access_ == OPEN_FILE_QUERY) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

bool FILE_STREAM_WIN32::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

std::uint64_t FILE_STREAM_WIN32::Read(void* buffer, std::uint64_t size) {
  if (!canRead() || !buffer || size == 0 || size >= 0x100000000ull) return 0;
  auto* dst = static_cast<char*>(buffer);
  std::uint64_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd_, dst + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file and an error both end the loop: 100 bytes asked with 40 left gives 40.
    if (n <= 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}

int FILE_STREAM_WIN32::ReadString(char* buffer, int size, char terminator) {
  if (!canRead() || !buffer || size < 1) return 0;
  int count = 0;
  while (count < size - 1) {
    char c;
    // Reading byte by byte leaves the file position right after the terminator, with no surplus to
    // put back.
    ssize_t n = ::read(fd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) break;
    buffer[count++] = c;
    if (c == terminator) break;
  }
  buffer[count] = '\0';
  return count;
}

std::uint64_t FILE_STREAM_WIN32::Write(const void* buffer, std::uint64_t size) {
  if (!canWrite() || !buffer) return 0;
  auto* src = static_cast<const char*>(buffer);
  std::uint64_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, src + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}

}  // namespace fs
