/*
 * Counts the users of a component, starting it on the first acquire and shutting it down on the
 * last release, both under the holder's own lock. That spin lock stores the owner's thread id,
 * which reveals a thread entering the same holder twice. Running holders are chained into a
 * circular list headed by gLiveList, itself a holder used for its links and lock, and
 * reportLiveComponents walks it to name what was not released.
 */
#include "core/crt/component_holder_base.h"

#include <sched.h>

#include <cinttypes>
#include <type_traits>

#include "core/crt/log_message.h"
#include "core/sys/identity.h"
#include "core/sys/image_base.h"
#include "core/thread/thread_object.h"

namespace crt::detail {

namespace {

constexpr char kListName[] = "pseudo-component-for-list-management";
constexpr char kListing[] = "--- listing --- listing --- listing --- listing ---\n";
constexpr int kSpinsBeforeYield = 64;

// Closes the circular live list; its links are set on first use.
constinit ComponentHolderBase gLiveList(kListName);

// No destructor runs for a holder at exit, so late releases and the report can still use it.
static_assert(std::is_trivially_destructible_v<ComponentHolderBase>);

}  // namespace

void ComponentHolderBase::lock(const char* name, mem::CodeAddress caller) {
  const std::uint32_t self = thread::ThreadObject::getCurrentThreadId();
  // A relaxed read is enough: only this thread stores its own id, so a match means it already
  // holds the lock and would wait for itself.
  if (lockOwner_.load(std::memory_order_relaxed) == self) {
    fatalError("circular references are disabled and never will be enabled", name, caller);
  } else {
    std::uint32_t expected = 0;
    for (int spins = 0; !lockOwner_.compare_exchange_weak(expected, self, std::memory_order_acquire,
                                                          std::memory_order_relaxed);
         ++spins) {
      // A failed exchange writes the current owner into expected; without the reset the next try
      // could replace that owner and take a held lock.
      expected = 0;
      // The first 64 failures, spins 0 to 63, retry at once; later ones yield the processor.
      if (spins >= kSpinsBeforeYield) sched_yield();
    }
  }
  codeLocation_.store(sys::toImageOffset(caller), std::memory_order_relaxed);
}

void ComponentHolderBase::unlock(const char* name, mem::CodeAddress caller) {
  if (lockOwner_.load(std::memory_order_relaxed) != thread::ThreadObject::getCurrentThreadId()) {
    fatalError("invalid lock/unlock sequence, that should never happen", name, caller);
    return;
  }
  lockOwner_.store(0, std::memory_order_release);
}

// Called with this holder's lock held, so the order is holder first, then list; code holding the
// list must not lock another holder.
void ComponentHolderBase::link(bool insert, mem::CodeAddress caller) {
  gLiveList.lock(kListName, caller);
  // Linked to itself the list is empty, and no insertion or removal has to test for null
  // neighbours.
  if (!gLiveList.next_) gLiveList.next_ = gLiveList.prev_ = &gLiveList;
  if (insert && !next_) {
    next_ = gLiveList.next_;
    prev_ = &gLiveList;
    gLiveList.next_->prev_ = this;
    gLiveList.next_ = this;
  } else if (!insert && next_) {
    prev_->next_ = next_;
    next_->prev_ = prev_;
    next_ = prev_ = nullptr;
  }
  gLiveList.unlock(kListName, caller);
}

void* ComponentHolderBase::acquire(void* instance, void (*initialize)(InitializationResult&),
                                   mem::CodeAddress caller) {
  const char* name = name_;
  lock(name, caller);
  std::int32_t count = refCount_.load(std::memory_order_relaxed) + 1;
  refCount_.store(count, std::memory_order_relaxed);
  if (count == 1) {
    InitializationResult result{false, name, caller};
    // Runs under the lock, so other threads wait for the outcome, and an initialize that acquires
    // its own component ends in lock's fatal error.
    initialize(result);
    if (result.success) {
      // A configured value serves one successful start; after a failure it stays for the next try.
      configuration_ = 0;
      link(true, caller);
      instance_.store(instance, std::memory_order_release);
    } else {
      // With the count back at 0 the next acquire tries again, and a caller given null owes no
      // release.
      refCount_.store(0, std::memory_order_relaxed);
      logText("Warning: component initialization failed\n");
      logMessage("..code localtion: 0x%08" PRIxPTR "\n", sys::toImageOffset(result.address));
      logMessage("..component name %s:\n", result.name);
    }
  }
  void* running = refCount_.load(std::memory_order_relaxed) > 0 ? instance_.load(std::memory_order_relaxed) : nullptr;
  unlock(name, caller);
  return running;
}

void* ComponentHolderBase::start(void* instance, void (*initialize)(InitializationResult&), mem::CodeAddress caller) {
  void* running = acquire(instance, initialize, caller);
  if (!running) fatalError("initialization failed, program aborted", name_, caller);
  return running;
}

void ComponentHolderBase::release(void (*shutdown)(), mem::CodeAddress caller) {
  const char* name = name_;
  lock(name, caller);
  std::int32_t count = refCount_.load(std::memory_order_relaxed);
  if (count <= 0) {
    // An unbalanced release must not take the count below zero: the next
    // acquisition would then not start the component.
    fatalError("release of a component that is not running", name, caller);
  } else {
    refCount_.store(count - 1, std::memory_order_relaxed);
    // Going from 2 to 1 only lowers the count; from 1 to 0 the instance is withdrawn before
    // shutdown, and the lock held throughout keeps a new acquire waiting.
    if (count == 1) {
      link(false, caller);
      instance_.store(nullptr, std::memory_order_release);
      shutdown();
    }
  }
  unlock(name, caller);
}

bool ComponentHolderBase::isRunning(mem::CodeAddress caller) {
  const char* name = name_;
  lock(name, caller);
  bool running = refCount_.load(std::memory_order_relaxed) > 0;
  unlock(name, caller);
  return running;
}

void ComponentHolderBase::configure(std::uint32_t value, mem::CodeAddress caller) {
  const char* name = name_;
  lock(name, caller);
  if (refCount_.load(std::memory_order_relaxed) > 0)
    fatalError("configuration of already inited component", name, caller);
  else
    configuration_ = value;
  unlock(name, caller);
}

void reportLiveComponents() {
  const mem::CodeAddress caller = MEM_CALLER_ADDRESS();
  gLiveList.lock(kListName, caller);
  // next_ is null when nothing was ever started, and points back at the list when all were
  // released.
  if (!gLiveList.next_ || gLiveList.next_ == &gLiveList) {
    gLiveList.unlock(kListName, caller);
    return;
  }
  logText("Error: not all components are terminated during program run!\n");
  logMessage("Code pointers are relative to the executable's load base: resolve them with the analysis tool's "
             "address resolver or with addr2line -e %s\n",
             sys::getModulePath());
  logText(" (also note, that leaked components are invisible in memory allocations views)\n");
  logText(kListing);
  for (ComponentHolderBase* h = gLiveList.next_; h != &gLiveList; h = h->next_) {
    logText("Component description\n");
    logMessage("..name: %s\n", h->name_);
    logMessage("..refCount: %d\n", h->refCount());
    logMessage("..codePtr: 0x%08" PRIxPTR "\n", h->codeLocation());
    logMessage("..object instance: 0x%08" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(h->instance()));
  }
  logText(kListing);
  gLiveList.unlock(kListName, caller);
}

}  // namespace crt::detail
