#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/cstl/singleton.h"

namespace net::rpc {

class Group;

// The process's registry of named call groups and owner of the shared call
// buffer. Calls are encoded one at a time under its lock, which a thread may
// take again while it holds it.
class Manager : public cstl::Singleton<Manager> {
 public:
  static constexpr std::size_t kNameSize = 64;

  Manager(std::uint32_t groupCapacity, std::uint32_t bufferSize);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The manager that exists, or null.
  static Manager* instance();

  // False for a null group, an empty name or one of kNameSize characters or
  // more, a name already registered, or a full table.
  bool registerGroup(const char* name, Group* group);
  // Exact, case-sensitive match; null when absent.
  Group* findGroup(const char* name);
  // Returns the removed group, or null.
  Group* unregisterGroup(const char* name);
  std::uint32_t groupCount();

  // Null (and nothing held) when the buffer could not be allocated.
  std::uint8_t* lockBuffer();
  void unlockBuffer();
  std::uint32_t bufferSize() const { return bufferSize_; }

  // For a thread that must wait for another one while it may hold the lock:
  // gives up every level the calling thread holds (0 when it holds none), and
  // takes them back afterwards.
  std::uint32_t suspendLock();
  void resumeLock(std::uint32_t levels);

 private:
  struct Entry {
    char name[kNameSize];
    Group* group;
  };

  void lock();
  void unlock();
  Entry* find(const char* name);

  Entry* table_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
  std::uint8_t* buffer_ = nullptr;
  std::uint32_t bufferSize_ = 0;

  bool heldHere() const { return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

  // A re-entrant lock that can be given up whole, which std::recursive_mutex
  // cannot. Only the holder stores its own id in holder_ and touches depth_, so
  // another thread reading holder_ never mistakes itself for the holder.
  std::mutex mutex_;
  std::atomic<std::thread::id> holder_{};
  std::uint32_t depth_ = 0;
};

}  // namespace net::rpc
