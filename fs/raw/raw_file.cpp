/*
 * Keeps a fixed table of file slots and runs plain system calls on the descriptor in each. Opening
 * claims a slot first and then the file; close gives both back, and the slot pointer must not be
 * used after that. Claiming is atomic, but reads, writes and seeks on one slot take no lock and
 * share its file position. Transfers loop until the full size has moved, and formatted text goes
 * through the same write.
 */
#include "fs/raw/raw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace fs::raw {

// inUse says who owns the slot; fd is -1 while it has no open file.
struct Slot {
  std::atomic<bool> inUse{false};
  int fd = -1;
};

namespace {

constexpr std::size_t kPrintfCapacity = 4096;

Slot gSlots[kSlotCount];

Slot* openIn(const char* path, int flags) {
  if (!path) return nullptr;
  // The slot is claimed before the open, so a full table cannot leave a file created or truncated
  // with no handle for it.
  Slot* slot = allocSlot();
  if (!slot) return nullptr;
  int fd;
  // O_CLOEXEC keeps the descriptor out of programs started by exec, and an open interrupted by a
  // signal is tried again.
  do fd = ::open(path, flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  struct stat st;
  // A folder opens for reading on this system but is never a file of its own.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    freeSlot(slot);
    return nullptr;
  }
  slot->fd = fd;
  return slot;
}

}  // namespace

Slot* allocSlot() {
  for (Slot& slot : gSlots) {
    // Set anew for each slot, because a failed exchange stores the value it found here. The
    // exchange lets just one of several threads win a slot.
    bool expected = false;
    if (slot.inUse.compare_exchange_strong(expected, true)) return &slot;
  }
  return nullptr;
}

void freeSlot(Slot* slot) {
  if (!slot) return;
  // Cleared before inUse is released, since another thread may claim the slot right after.
  slot->fd = -1;
  slot->inUse.store(false);
}

Slot* openRead(const char* path) { return openIn(path, O_RDONLY); }

Slot* openWrite(const char* path) { return openIn(path, O_WRONLY | O_CREAT | O_TRUNC); }

bool close(Slot* slot) {
  if (!slot) return false;
  // A close interrupted by a signal has still released the descriptor on Linux.
  bool closed = slot->fd >= 0 && (::close(slot->fd) == 0 || errno == EINTR);
  freeSlot(slot);
  return closed;
}

bool seek(Slot* slot, std::int32_t offset, int origin) {
  if (!slot) return false;
  int whence;
  // The mapping is needed because 1 and 2 mean end and current here, the reverse of SEEK_CUR and
  // SEEK_END on Linux.
  switch (origin) {
    case kSeekBegin: whence = SEEK_SET; break;
    case kSeekEnd: whence = SEEK_END; break;
    case kSeekCurrent: whence = SEEK_CUR; break;
    default: return false;
  }
  return ::lseek(slot->fd, offset, whence) >= 0;
}

// The system may return less than asked, so the loop continues where it stopped. End of file
// before size bytes is a failure: asking for 100 with 60 left fills 60 and returns false.
bool read(Slot* slot, void* buffer, std::uint32_t size) {
  if (!slot || (!buffer && size)) return false;
  auto* dst = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < size) {
    ssize_t n = ::read(slot->fd, dst + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool write(Slot* slot, const void* buffer, std::uint32_t size) {
  if (!slot || (!buffer && size)) return false;
  auto* src = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < size) {
    ssize_t n = ::write(slot->fd, src + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero progress also counts as failure, which keeps the loop from spinning.
    if (n <= 0) return false;
    done += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool printf(Slot* slot, const char* format, ...) {
  if (!slot || !format) return false;
  char text[kPrintfCapacity];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the full text needs, without the terminator: 4095 fits, 4096 does
  // not. Text that is too long is refused whole rather than written cut.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) return false;
  return write(slot, text, static_cast<std::uint32_t>(n));
}

// 0 stands for an empty file as well as for a null slot or a failed query.
std::uint32_t size(Slot* slot) {
  struct stat st;
  if (!slot || ::fstat(slot->fd, &st) != 0) return 0;
  return static_cast<std::uint32_t>(st.st_size);
}

bool sync(Slot* slot) { return slot && ::fsync(slot->fd) == 0; }

bool remove(const char* path) { return path && ::unlink(path) == 0; }

// Syncs the folder entry but not the file's contents, for which sync is called before closing.
// False can also come after the rename has taken place, when the folder could not be opened or
// synced.
bool replace(const char* from, const char* to) {
  if (!from || !to || ::rename(from, to) != 0) return false;
  std::string folder(to);
  std::size_t slash = folder.rfind('/');
  // The folder that holds the target: "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace fs::raw
