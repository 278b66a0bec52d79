#pragma once

#include <atomic>
#include <cstdint>

#include "core/mem/code_address.h"

namespace crt {

// Filled by a component's initialize on its first acquisition.
struct InitializationResult {
  bool success = false;
  const char* name = nullptr;
  mem::CodeAddress address = 0;
};

namespace detail {

// The static holder of one engine component: a spin lock owned by one thread,
// a reference count and the instance while the component runs. Running
// holders are linked in one live list, listed at exit when not empty.
// Holders are constant-initialised and have no destructor to run, so they
// still work after every static destructor, when the sentinels stop.
class ComponentHolderBase {
 public:
  constexpr explicit ComponentHolderBase(const char* name, std::uint32_t configuration = 0)
      : name_(name), configuration_(configuration) {}
  ~ComponentHolderBase() = default;
  ComponentHolderBase(const ComponentHolderBase&) = delete;
  ComponentHolderBase& operator=(const ComponentHolderBase&) = delete;

  // Taking the lock twice on one thread is reported and carries on as owner.
  // The caller's code location is recorded.
  void lock(const char* name, mem::CodeAddress caller);
  // Only the owner frees the lock; anyone else is reported.
  void unlock(const char* name, mem::CodeAddress caller);
  // Inserts at the head of the live list, or unlinks.
  void link(bool insert, mem::CodeAddress caller);

  // The first acquisition initialises; the instance while running, else null.
  void* acquire(void* instance, void (*initialize)(InitializationResult&), mem::CodeAddress caller);
  void* start(void* instance, void (*initialize)(InitializationResult&), mem::CodeAddress caller);
  // The last release unlinks and shuts down.
  void release(void (*shutdown)(), mem::CodeAddress caller);
  bool isRunning(mem::CodeAddress caller);
  // Only before the component runs.
  void configure(std::uint32_t value, mem::CodeAddress caller);

  const char* name() const { return name_; }
  std::int32_t refCount() const { return refCount_.load(std::memory_order_relaxed); }
  void* instance() const { return instance_.load(std::memory_order_acquire); }
  std::uint32_t configuration() const { return configuration_; }
  // Of the last locker, relative to the executable's load base.
  mem::CodeAddress codeLocation() const { return codeLocation_.load(std::memory_order_relaxed); }

 private:
  friend void reportLiveComponents();

  ComponentHolderBase* next_ = nullptr;
  ComponentHolderBase* prev_ = nullptr;
  const char* const name_;
  std::atomic<mem::CodeAddress> codeLocation_{0};
  std::atomic<std::uint32_t> lockOwner_{0};
  std::atomic<std::int32_t> refCount_{0};
  std::uint32_t configuration_;
  std::atomic<void*> instance_{nullptr};
};

// Prints the components still running; nothing when there are none.
void reportLiveComponents();

}  // namespace detail

}  // namespace crt
