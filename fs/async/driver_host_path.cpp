#include "fs/async/driver_host_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "fs/async/short_watch.h"
#include "core/mem/allocation.h"
#include "fs/async/request.h"

namespace fs::async::win32 {

namespace {

constexpr const char* kReaderName = "fs.DriverPath";
// The reader runs time-critical, as far as the system lets it.
constexpr thread::ThreadSettings kReaderSettings{thread::Priority(15), thread::StackSize(1u << 20)};
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// "" and "." stand for the current folder; any other root ends in a separator.
// A root that does not fit with its separator is refused, never cut: cut, it
// could name a folder above the one asked for.
bool normalizeRoot(const char* root, char out[vel::path::kMaxPath]) {
  out[0] = '\0';
  if (!root || root[0] == '\0' || std::strcmp(root, ".") == 0) return true;
  std::size_t n = std::strlen(root);
  std::size_t withSeparator = isSeparator(root[n - 1]) ? n : n + 1;
  if (withSeparator >= vel::path::kMaxPath) {
    vel::logSinkf(vel::MSG_ERROR, "fs", "Local folder root refused: longer than %u characters: \"%.64s...\"",
                  static_cast<unsigned>(vel::path::kMaxPath - 2), root);
    return false;
  }
  std::memcpy(out, root, n);
  if (withSeparator > n) out[n++] = '/';
  out[n] = '\0';
  return true;
}

}  // namespace

FileWin32Path::FileWin32Path(Driver* driver, const char* name, int fd, std::uint64_t size)
    : File(driver, name), fd_(fd), size_(size) {}

FileWin32Path::~FileWin32Path() { ::close(fd_); }

std::uint32_t FileWin32Path::getSize() {
  return static_cast<std::uint32_t>(size_ < kMaxFileSize ? size_ : kMaxFileSize);
}

DriverWin32Path::DriverWin32Path(std::uint32_t slotCount, const char* root, bool exactCase)
    : Driver(slotCount), exactCase_(exactCase), queue_(slotCount > 0 ? slotCount : 1), reader_(this) {
  if (!normalizeRoot(root, root_)) {
    rootFd_ = -1;
    return;  // not running, so never handed out
  }
  rootFd_ = ::open(root_[0] ? root_ : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Without slots nothing would ever wake the reader, not even to stop.
  if (this->slotCount() > 0) running_ = reader_.start();
}

DriverWin32Path::~DriverWin32Path() {
  stop_.store(true, std::memory_order_release);
  queue_.release();
  reader_.join();
  if (rootFd_ >= 0) ::close(rootFd_);
}

void DriverWin32Path::wake() {
  waker_.note();
  // A release past the maximum fails harmlessly: the reader drains the whole queue on each wake.
  queue_.release();
}

DriverWin32Path::Reader::Reader(DriverWin32Path* driver) : ThreadObject(kReaderSettings, kReaderName), driver_(driver) {}

void DriverWin32Path::Reader::run() { driver_->serveQueue(); }

void DriverWin32Path::serveQueue() {
  for (;;) {
    // Requests often come in a steady stream: the next one is watched for
    // before the reader goes to sleep.
    if (!watchShortly(queue_, waker_)) queue_.wait();
    noteServer();
    while (Request* r = takeQueuedRequest()) serve(r);
    if (stop_.load(std::memory_order_acquire)) return;
  }
}

void DriverWin32Path::serve(Request* request) {
  request->setProgress(0);
  int fd = static_cast<FileWin32Path*>(request->file())->handle();
  auto* dst = static_cast<char*>(request->buffer());
  std::uint64_t offset = request->offset();
  std::uint32_t left = request->size();
  while (left > 0) {
    ssize_t n = ::pread(fd, dst, left, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    dst += n;
    offset += static_cast<std::uint64_t>(n);
    left -= static_cast<std::uint32_t>(n);
  }
  // A file cut short since it was opened, or a read error, fails the request.
  if (left > 0)
    request->cancel();
  else
    request->complete();
}

// One name in an open folder, found without regard to case. Symbolic links
// are never followed, so nothing beneath the root leads out of it.
int DriverWin32Path::openComponent(int dir, const char* name, int flags) {
  std::string real;
  if (!names_.resolve(dir, name, exactCase_, &real)) return -1;
  return ::openat(dir, real.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

int DriverWin32Path::openBeneathRoot(const char* path) {
  if (rootFd_ < 0) return -1;
  int dir = rootFd_;
  int fd = -1;
  const char* p = path;
  for (;;) {
    while (isSeparator(*p)) ++p;
    const char* end = p;
    while (*end && !isSeparator(*end)) ++end;
    if (end == p) break;  // no component left
    std::string name(p, end);
    p = end;
    if (name == ".") continue;
    if (name == "..") {
      fd = -1;
      break;
    }
    // A name followed by a separator is a folder: "a.txt/" never opens the file.
    bool last = *p == '\0';
    // Non-blocking, so that a special file at the end cannot stall the open.
    fd = openComponent(dir, name.c_str(), O_RDONLY | (last ? O_NONBLOCK : O_DIRECTORY));
    if (dir != rootFd_) ::close(dir);
    dir = -1;
    if (fd < 0 || last) break;
    dir = fd;
    fd = -1;
  }
  if (dir >= 0 && dir != rootFd_) ::close(dir);
  return fd;
}

File* DriverWin32Path::doOpen(const char* path) {
  if (!path) return nullptr;
  if (isSeparator(path[0])) ++path;
  std::size_t rootLength = std::strlen(root_);
  if (rootLength + std::strlen(path) >= vel::path::kMaxPath) return nullptr;
  int fd = openBeneathRoot(path);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, 0);
  char name[vel::path::kMaxPath];
  std::memcpy(name, root_, rootLength);
  std::strcpy(name + rootLength, path);
  auto* file = new (std::nothrow) FileWin32Path(this, name, fd, static_cast<std::uint64_t>(st.st_size));
  if (!file) ::close(fd);
  return file;
}

void DriverWin32Path::destroyFile(File* file) {
  mem::deleteFromPool(file, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS());
}

cstl::RefPtr<DriverWin32Path> createWin32PathDriver(std::uint32_t slotCount, const char* root, bool exactCase) {
  auto* driver = new (std::nothrow) DriverWin32Path(slotCount, root, exactCase);
  if (!driver) return nullptr;
  cstl::RefPtr<DriverWin32Path> ref(driver);
  if (!driver->running() || driver->slotCount() == 0) return nullptr;
  return ref;
}

}  // namespace fs::async::win32
