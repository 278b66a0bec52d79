/*
 * Gives the process a small number by claiming a slot in a shared-memory table of process ids.
 * acquire maps the table on first use, frees the slots of ended processes while looking for its
 * own id, and only then claims a free one. The destructor unmaps the table but leaves the slot
 * taken; a later acquire in another process frees it once this process has ended.
 */
#include "net/connection/instance_table.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "core/log/log_sink.h"

namespace net::conx {

namespace {

constexpr std::int32_t kFree = -1;

std::atomic_ref<std::int32_t> slot(std::int32_t* slots, std::uint32_t i) { return std::atomic_ref(slots[i]); }

}  // namespace

InstanceTable::InstanceTable(const char* name) { std::snprintf(name_, sizeof name_, "%s", name); }

InstanceTable::~InstanceTable() {
  if (slots_) ::munmap(slots_, kBytes);
}

bool InstanceTable::map() {
  // One attempt per object: a failure is remembered, and acquire then keeps to its fallback
  // number.
  if (tried_) return slots_ != nullptr;
  tried_ = true;
  int fd = ::shm_open(name_, O_RDWR | O_CREAT, 0600);
  if (fd < 0) {
    vel::logSinkf(vel::MSG_WARNING, "conx", "the process table %s cannot be opened", name_);
    return false;
  }
  struct stat info {};
  // A new object has size 0 and grows filled with zeros; 0 is no live process id, so the first
  // sweep in acquire turns those slots into free ones.
  bool sized = ::fstat(fd, &info) == 0 && (info.st_size >= static_cast<off_t>(kBytes) || ::ftruncate(fd, kBytes) == 0);
  void* view = sized ? ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (view == MAP_FAILED) {
    vel::logSinkf(vel::MSG_WARNING, "conx", "the process table %s cannot be mapped", name_);
    return false;
  }
  slots_ = static_cast<std::int32_t*>(view);
  return true;
}

bool InstanceTable::isProcessAlive(std::int32_t pid) {
  if (pid <= 0) return false;
  // Signal 0 sends nothing and only tests for the process; EPERM means that it exists but may not
  // be signalled.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::int32_t InstanceTable::acquire() {
  const std::int32_t self = static_cast<std::int32_t>(::getpid());
  if (!map()) return self % 10;
  // Slots change only by compare-exchange, so copies starting at once never
  // take the same slot or free one just taken.
  std::int32_t own = -1;
  for (std::uint32_t i = 0; i < kSlots; ++i) {
    std::int32_t pid = slot(slots_, i).load();
    if (pid == self && own < 0) own = static_cast<std::int32_t>(i);
    else if (pid != kFree && pid != self && !isProcessAlive(pid)) slot(slots_, i).compare_exchange_strong(pid, kFree);
  }
  if (own < 0) {
    for (std::uint32_t i = 0; i < kSlots && own < 0; ++i) {
      std::int32_t expected = kFree;
      if (slot(slots_, i).compare_exchange_strong(expected, self)) own = static_cast<std::int32_t>(i);
    }
  }
  if (own < 0) return self % static_cast<std::int32_t>(kSlots);
  ::msync(slots_, kBytes, MS_SYNC);
  return own;
}

const char* InstanceTable::computerName() {
  static char name[kComputerNameLength + 1];
  char full[256] = {};
  if (::gethostname(full, sizeof full - 1) != 0) full[0] = '\0';
  std::snprintf(name, sizeof name, "%.*s", static_cast<int>(kComputerNameLength), full);
  return name;
}

void InstanceTable::defaultName(char* out, std::uint32_t capacity) {
  std::snprintf(out, capacity, "/PC-%s-ORN", computerName());
}

}  // namespace net::conx
