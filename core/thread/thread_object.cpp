#include "core/thread/thread_object.h"

#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include "core/qo/events.h"
#include "core/thread/signal_stack.h"
#include "core/thread/sleep.h"

namespace thread {

namespace {

constexpr std::size_t kSystemNameChars = 15;

// Set when a thread's own object is destroyed on that thread, inside run.
thread_local bool tOwnObjectGone = false;

std::size_t clampStack(std::uint32_t bytes) {
  long minimum = sysconf(_SC_THREAD_STACK_MIN);
  if (minimum < PTHREAD_STACK_MIN) minimum = PTHREAD_STACK_MIN;
  std::size_t size = bytes < static_cast<std::size_t>(minimum) ? static_cast<std::size_t>(minimum) : bytes;
  long page = sysconf(_SC_PAGESIZE);
  if (page > 0) size = (size + page - 1) / page * page;
  return size;
}

}  // namespace

namespace detail {

ThreadObjectNative::ThreadObjectNative(ThreadSettings settings, const char* name)
    : stackSize_(static_cast<std::uint32_t>(settings.stackSize.bytes())),
      priority_(static_cast<std::int32_t>(settings.priority.value())) {
  std::size_t n = name ? strnlen(name, kThreadNameCapacity - 1) : 0;
  if (n) std::memcpy(name_, name, n);
  name_[n] = '\0';
}

ThreadObjectNative::~ThreadObjectNative() {
  if (threadId_.load(std::memory_order_acquire) != ThreadObject::getCurrentThreadId()) {
    joinNative();
    return;
  }
  // Destroyed from inside its own run: nobody is left to join the thread, and
  // once run returns the thread must not touch this object.
  std::lock_guard<std::mutex> lock(joinMutex_);
  if (hasHandle_) pthread_detach(handle_);
  hasHandle_ = false;
  tOwnObjectGone = true;
}

bool ThreadObjectNative::createSuspended() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // A size the system refuses leaves the default stack.
  if (stackSize_ != 0) pthread_attr_setstacksize(&attr, clampStack(stackSize_));
  std::lock_guard<std::mutex> joinLock(joinMutex_);
  pthread_t handle;
  int rc = pthread_create(&handle, &attr, &threadEntry, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  handle_ = handle;
  hasHandle_ = true;
  std::unique_lock<std::mutex> lock(gateMutex_);
  gate_.wait(lock, [this] { return threadId_.load(std::memory_order_relaxed) != kNoThreadId; });
  return true;
}

void ThreadObjectNative::resume() {
  // Raising a priority needs a privilege most processes lack: best effort.
  setpriority(PRIO_PROCESS, static_cast<id_t>(threadId_.load(std::memory_order_relaxed)),
              niceForPriority(priority_));
  std::lock_guard<std::mutex> lock(gateMutex_);
  gateOpen_ = true;
  gate_.notify_all();
}

void ThreadObjectNative::joinNative() {
  // The thread itself must not wait for the mutex an outside joiner holds.
  if (threadId_.load(std::memory_order_acquire) == ThreadObject::getCurrentThreadId()) return;
  std::lock_guard<std::mutex> lock(joinMutex_);
  if (!hasHandle_) return;
  pthread_join(handle_, nullptr);
  hasHandle_ = false;
}

void* threadEntry(void* native) {
  auto* self = static_cast<ThreadObjectNative*>(native);
  {
    std::unique_lock<std::mutex> lock(self->gateMutex_);
    self->threadId_.store(ThreadObject::getCurrentThreadId(), std::memory_order_release);
    self->gate_.notify_all();
    self->gate_.wait(lock, [self] { return self->gateOpen_; });
  }
  char systemName[kSystemNameChars + 1];
  std::size_t n = strnlen(self->name_, kSystemNameChars);
  std::memcpy(systemName, self->name_, n);
  systemName[n] = '\0';
  pthread_setname_np(pthread_self(), systemName);
  qo::events::currentThreadNamed(self->name_, 0);
  {
    // A stack overflow on this thread still leaves the crash handler room to report.
    SignalStack signalStack;
    self->run();
  }
  qo::events::currentThreadExited();
  if (tOwnObjectGone) return nullptr;
  // The owner may delete the object as soon as it sees this state.
  self->state_.store(kThreadFinished, std::memory_order_release);
  return nullptr;
}

}  // namespace detail

ThreadObject::ThreadObject(ThreadSettings settings, const char* name) : ThreadObjectNative(settings, name) {}

ThreadObject::~ThreadObject() {
  if (getState() == kThreadStarted) join();
}

bool ThreadObject::start() {
  std::uint32_t expected = kThreadNotStarted;
  if (!state_.compare_exchange_strong(expected, kThreadStarted, std::memory_order_acq_rel)) return false;
  if (!createSuspended()) {
    state_.store(kThreadCreationFailed, std::memory_order_release);
    return false;
  }
  resume();
  return true;
}

void ThreadObject::join() { joinNative(); }

std::uint32_t ThreadObject::getCurrentThreadId() {
  static thread_local const std::uint32_t id = static_cast<std::uint32_t>(gettid());
  return id;
}

void ThreadObject::sleepMs(std::uint32_t ms) { thread::sleepMs(ms); }

void ThreadObject::sleepUs(std::uint64_t us) { thread::sleepUs(us); }

}  // namespace thread
