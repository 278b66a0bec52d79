/*
 * Keeps drivers under normalised prefixes in one process-wide table and opens a path through the
 * first driver that yields a file. Mounts are inserted in search order, so openFile gathers its
 * candidates in one pass, then asks them after the lock is dropped. Mounting and lookup both go
 * through normalizePath, which is what makes their byte comparisons meaningful. The table pointer
 * is published atomically by create and withdrawn by destroy before the table is freed.
 */
#include "fs/async/mount_table.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

#include "core/thread/thread_object.h"
#include "fs/async/driver.h"

namespace fs::async {

namespace {

std::atomic<MountTable*> gTable{nullptr};

}  // namespace

bool normalizePath(const char* path, char out[vel::path::kMaxPath]) {
  return vel::path::toRootedForwardSlashes(path ? path : "", out);
}

// length leaves out the terminator; sequence is the mount counter, which orders equal prefixes and
// decides the release order.
struct MountTable::Entry {
  cstl::RefPtr<Driver> driver;
  char prefix[vel::path::kMaxPath];
  std::uint32_t length;
  std::uint32_t sequence;
};

namespace {

// Whether a must be searched before b.
template <typename E>
bool searchedBefore(const E& a, const E& b) {
  // Longer prefixes win: "/data/x/" is tried before "/data/". At equal length "/b/" precedes
  // "/a/", and of two mounts at one prefix the earlier is asked first.
  if (a.length != b.length) return a.length > b.length;
  int c = std::memcmp(a.prefix, b.prefix, a.length);
  if (c != 0) return c > 0;
  return a.sequence < b.sequence;
}

}  // namespace

MountTable* MountTable::get() { return gTable.load(std::memory_order_acquire); }

bool MountTable::create(std::uint32_t capacity) {
  if (get()) return true;
  if (capacity == 0 || capacity > kMaxMounts) return false;
  auto* table = new (std::nothrow) MountTable(capacity);
  if (!table) return false;
  if (!table->entries_) {
    delete table;
    return false;
  }
  MountTable* expected = nullptr;
  // Of two threads creating at once, the loser deletes its own table and still reports success;
  // the winner's capacity stands.
  if (!gTable.compare_exchange_strong(expected, table, std::memory_order_acq_rel)) delete table;
  return true;
}

void MountTable::destroy() {
  MountTable* table = get();
  if (!table) return;
  assert(table->ownerThread_ == thread::ThreadObject::getCurrentThreadId() &&
         "the mount table is destroyed by the thread that created it");
  // Withdrawn first, so a driver released below finds no table through get().
  gTable.store(nullptr, std::memory_order_release);
  delete table;
}

MountTable::MountTable(std::uint32_t capacity)
    : entries_(new (std::nothrow) Entry[capacity]),
      capacity_(capacity),
      ownerThread_(thread::ThreadObject::getCurrentThreadId()) {}

MountTable::~MountTable() {
  // Newest mount first: a later mount may forward to an earlier one.
  while (count_ > 0) {
    std::uint32_t newest = 0;
    for (std::uint32_t i = 1; i < count_; ++i)
      if (entries_[i].sequence > entries_[newest].sequence) newest = i;
    entries_[newest].driver.reset();
    for (std::uint32_t i = newest + 1; i < count_; ++i) entries_[i - 1] = entries_[i];
    entries_[--count_].driver.reset();
  }
  delete[] entries_;
}

std::uint32_t MountTable::count() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return count_;
}

bool MountTable::mount(const cstl::RefPtr<Driver>& driver, const char* prefix) {
  if (!driver) return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (count_ >= capacity_) return false;
  // The slot past the end is filled before it counts, so a prefix that does not fit adds no mount.
  Entry& e = entries_[count_];
  if (!normalizePath(prefix, e.prefix)) return false;
  e.driver = driver;
  e.length = static_cast<std::uint32_t>(std::strlen(e.prefix));
  e.sequence = nextSequence_++;
  for (std::uint32_t i = count_++; i > 0 && searchedBefore(entries_[i], entries_[i - 1]); --i) {
    Entry t = entries_[i];
    entries_[i] = entries_[i - 1];
    entries_[i - 1] = t;
  }
  return true;
}

File* MountTable::openFile(const char* path) {
  char normal[vel::path::kMaxPath];
  if (!normalizePath(path, normal)) return nullptr;
  struct Candidate {
    Driver* driver;
    std::uint32_t length;
  };
  // Cannot overflow: create limits the capacity to kMaxMounts.
  Candidate candidates[kMaxMounts];
  std::uint32_t n = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (std::uint32_t i = 0; i < count_; ++i) {
      const Entry& e = entries_[i];
      if (std::strncmp(normal, e.prefix, e.length) != 0) continue;
      // Counted while asked: an unmount on another thread must not free it under us.
      e.driver->addRef();
      candidates[n++] = {e.driver.get(), e.length};
    }
  }
  File* file = nullptr;
  for (std::uint32_t i = 0; i < n; ++i) {
    // The driver gets the rest of the path: "/data/a.bin" under "/data/" is opened as "a.bin". The
    // loop runs on after a hit because each candidate still holds a reference to give back.
    if (!file) file = candidates[i].driver->open(normal + candidates[i].length);
    candidates[i].driver->release();
  }
  return file;
}

cstl::RefPtr<Driver> MountTable::unmount(const char* prefix) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (std::uint32_t i = 0; i < count_; ++i) entries_[i].driver->pump();
  char normal[vel::path::kMaxPath];
  if (!normalizePath(prefix, normal)) return nullptr;
  for (std::uint32_t i = 0; i < count_; ++i) {
    if (std::strcmp(entries_[i].prefix, normal) != 0) continue;
    cstl::RefPtr<Driver> driver = entries_[i].driver;
    // Shifting keeps the search order, mount order among equal prefixes included.
    for (std::uint32_t j = i + 1; j < count_; ++j) entries_[j - 1] = entries_[j];
    // After a shift the last slot still holds a second reference to its driver, which would keep
    // it alive.
    entries_[--count_].driver.reset();
    return driver;
  }
  return nullptr;
}

}  // namespace fs::async
