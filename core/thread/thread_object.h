#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/thread/thread_settings.h"

namespace thread {

enum ThreadState : std::uint32_t {
  kThreadNotStarted = 0,
  kThreadStarted = 1,
  kThreadFinished = 2,  // set by the thread itself when run returns
  kThreadCreationFailed = 3
};

inline constexpr std::size_t kThreadNameCapacity = 32;
inline constexpr std::uint32_t kNoThreadId = 0xFFFFFFFFu;

namespace detail {

void* threadEntry(void* native);

// The operating-system side of a thread object. POSIX threads cannot be
// created suspended: the new thread waits at a gate until its creator has
// stored its id and set its priority.
class ThreadObjectNative {
 public:
  ThreadObjectNative(const ThreadObjectNative&) = delete;
  ThreadObjectNative& operator=(const ThreadObjectNative&) = delete;
  virtual ~ThreadObjectNative();

 protected:
  ThreadObjectNative(ThreadSettings settings, const char* name);

  virtual void run() = 0;

  // Creates the thread held at its gate; false when the system refuses.
  bool createSuspended();
  void resume();
  // Waits for the thread once; later calls, and calls without a thread,
  // return at once.
  void joinNative();

  std::atomic<std::uint32_t> state_{kThreadNotStarted};
  std::atomic<std::uint32_t> threadId_{kNoThreadId};
  std::uint32_t stackSize_;
  std::int32_t priority_;
  char name_[kThreadNameCapacity];

 private:
  friend void* threadEntry(void* native);

  std::mutex joinMutex_;
  pthread_t handle_{};
  bool hasHandle_ = false;

  std::mutex gateMutex_;
  std::condition_variable gate_;
  bool gateOpen_ = false;
};

}  // namespace detail

// A named thread whose body is run. Started at most once; a finished thread
// object stays finished. A derived class whose run uses its own members joins
// in its own destructor: by the time this destructor runs they are gone.
class ThreadObject : public detail::ThreadObjectNative {
 public:
  // The name is cut to 31 characters (15 reach the system); null gives "".
  ThreadObject(ThreadSettings settings, const char* name);
  ~ThreadObject() override;

  // True when this call started the thread.
  bool start();
  // Waits until the thread has ended; returns at once without a thread and
  // when called from the thread itself.
  void join();

  std::uint32_t getState() const { return state_.load(std::memory_order_acquire); }
  const char* getName() const { return name_; }
  // kNoThreadId until the thread was created.
  std::uint32_t getThreadId() const { return threadId_.load(std::memory_order_acquire); }
  std::int32_t getPriority() const { return priority_; }
  std::uint32_t getStackSize() const { return stackSize_; }

  // Never 0, so 0 can stand for "no thread".
  static std::uint32_t getCurrentThreadId();
  static void sleepMs(std::uint32_t ms);
  static void sleepUs(std::uint64_t us);
};

}  // namespace thread
