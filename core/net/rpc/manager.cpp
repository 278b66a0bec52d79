/*
 * Keeps a table of named groups and one shared byte buffer, both guarded by a single re-entrant
 * lock. The constructor allocates them from the system default pool and publishes the manager in
 * gInstance if none is there yet. Table methods hold the lock around find, which takes none
 * itself, while lockBuffer keeps it until the matching unlockBuffer. suspendLock and resumeLock
 * bracket a wait: the first gives the lock up and returns its depth, the second needs that number
 * back.
 */
#include "core/net/rpc/manager.h"

#include <atomic>
#include <cstring>

#include "core/mem/allocation.h"
#include "core/net/rpc/buffer.h"

namespace net::rpc {

namespace {

std::atomic<Manager*> gInstance{nullptr};

}  // namespace

Manager::Manager(std::uint32_t groupCapacity, std::uint32_t bufferSize) {
  mem::PoolRef pool = mem::getSystemDefaultPool();
  mem::CodeAddress addr = mem::ownCodeAddress();
  if (groupCapacity > 0) {
    table_ = static_cast<Entry*>(
        mem::allocateArray(mem::arrayBytes(groupCapacity, sizeof(Entry)), mem::kPool, addr, pool, alignof(Entry)));
    // On failure capacity_ stays 0, so registerGroup refuses every name and never touches the null
    // table.
    if (table_) {
      std::memset(static_cast<void*>(table_), 0, sizeof(Entry) * groupCapacity);
      capacity_ = groupCapacity;
    }
  }
  if (bufferSize > 0) {
    buffer_ = static_cast<std::uint8_t*>(mem::allocateArray(bufferSize, mem::kPool, addr, pool, 16));
    if (buffer_) bufferSize_ = bufferSize;
  }
  Manager* none = nullptr;
  // A manager built while another is published keeps its own table and buffer, but does not change
  // the size ManagerBuffer was given.
  if (gInstance.compare_exchange_strong(none, this)) ManagerBuffer::instance().setSize(bufferSize_);
}

Manager::~Manager() {
  Manager* self = this;
  if (gInstance.compare_exchange_strong(self, nullptr)) ManagerBuffer::instance().setSize(0);
  mem::PoolRef pool = mem::getSystemDefaultPool();
  mem::CodeAddress addr = mem::ownCodeAddress();
  if (table_) mem::deallocate(table_, pool, addr, mem::kKindArray);
  if (buffer_) mem::deallocate(buffer_, pool, addr, mem::kKindArray);
}

Manager* Manager::instance() { return gInstance.load(std::memory_order_acquire); }

void Manager::lock() {
  if (heldHere()) {
    ++depth_;
    return;
  }
  mutex_.lock();
  holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  depth_ = 1;
}

void Manager::unlock() {
  if (!heldHere()) return;
  if (--depth_ > 0) return;
  // The id is cleared while the mutex is still held; cleared afterwards, it could wipe out the id
  // the next holder has just stored.
  holder_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
}

std::uint32_t Manager::suspendLock() {
  if (!heldHere()) return 0;
  std::uint32_t levels = depth_;
  depth_ = 0;
  holder_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
  return levels;
}

void Manager::resumeLock(std::uint32_t levels) {
  if (levels == 0) return;
  mutex_.lock();
  holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  depth_ = levels;
}

std::uint8_t* Manager::lockBuffer() {
  if (!buffer_) return nullptr;
  lock();
  return buffer_;
}

void Manager::unlockBuffer() { unlock(); }

Manager::Entry* Manager::find(const char* name) {
  if (!name) return nullptr;
  for (std::uint32_t i = 0; i < count_; ++i)
    if (std::strcmp(table_[i].name, name) == 0) return &table_[i];
  return nullptr;
}

bool Manager::registerGroup(const char* name, Group* group) {
  if (!name || !group) return false;
  std::size_t length = std::strlen(name);
  // The NUL must fit too: 63 characters fill the 64-byte name exactly.
  if (length == 0 || length >= kNameSize) return false;
  lock();
  bool added = count_ < capacity_ && !find(name);
  if (added) {
    Entry& entry = table_[count_++];
    std::memcpy(entry.name, name, length + 1);
    entry.group = group;
  }
  unlock();
  return added;
}

Group* Manager::findGroup(const char* name) {
  lock();
  Entry* entry = find(name);
  Group* group = entry ? entry->group : nullptr;
  unlock();
  return group;
}

Group* Manager::unregisterGroup(const char* name) {
  lock();
  Entry* entry = find(name);
  Group* group = nullptr;
  if (entry) {
    group = entry->group;
    // The last entry fills the gap, so the used entries stay contiguous but not in order: removing
    // A from A, B, C leaves C, B.
    Entry& last = table_[--count_];
    if (entry != &last) *entry = last;
    std::memset(static_cast<void*>(&last), 0, sizeof last);
  }
  unlock();
  return group;
}

std::uint32_t Manager::groupCount() {
  lock();
  std::uint32_t count = count_;
  unlock();
  return count;
}

}  // namespace net::rpc
