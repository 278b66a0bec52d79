#include "sound/lock_free_stack.h"

namespace sound {

namespace {

// After a lost exchange: waits a little longer each time, so that threads
// that post at once stop taking the head's cache line from each other.
class Backoff {
 public:
  void operator()() {
    for (unsigned i = 0; i < spins_; ++i) pause();
    if (spins_ < kMaxSpins) spins_ *= 2;
  }

 private:
  static constexpr unsigned kMaxSpins = 64;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  unsigned spins_ = 1;
};

std::atomic_ref<std::uintptr_t> linkOf(void* node, std::size_t offset) {
  return std::atomic_ref<std::uintptr_t>(*reinterpret_cast<std::uintptr_t*>(static_cast<char*>(node) + offset));
}

}  // namespace

// Links are read by a popper while another thread may be pushing the same
// node again, so they are atomic words too.
void* LockFreeStack::next(void* node) const {
  return reinterpret_cast<void*>(linkOf(node, linkOffset_).load(std::memory_order_relaxed));
}

void LockFreeStack::setNext(void* node, void* next) const {
  linkOf(node, linkOffset_).store(reinterpret_cast<std::uintptr_t>(next), std::memory_order_relaxed);
}

void LockFreeStack::pushChain(void* first, void* last) {
  Head head = head_.load(std::memory_order_relaxed);
  Backoff backoff;
  for (;;) {
    setNext(last, head.top);
    if (head_.compare_exchange_weak(head, advance(head, first), std::memory_order_release, std::memory_order_relaxed))
      return;
    backoff();
  }
}

void* LockFreeStack::pop() {
  Head head = head_.load(std::memory_order_acquire);
  Backoff backoff;
  for (;;) {
    void* top = head.top;
    if (!top) return nullptr;
    // A stale top's link may be read here; the count then makes the exchange fail.
    if (head_.compare_exchange_weak(head, advance(head, next(top)), std::memory_order_acq_rel,
                                    std::memory_order_acquire))
      return top;
    backoff();
  }
}

void* LockFreeStack::detachAll() {
  Head head = head_.load(std::memory_order_acquire);
  while (head.top &&
         !head_.compare_exchange_weak(head, advance(head, nullptr), std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
  }
  return head.top;
}

}  // namespace sound
