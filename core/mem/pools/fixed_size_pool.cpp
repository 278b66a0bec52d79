#include "core/mem/pools/fixed_size_pool.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include <sched.h>

#include "core/mem/address_poisoning.h"
#include "core/qo/events.h"
#include "core/thread/heavy_barrier.h"

namespace mem::pools {

const char FixedSizePool::kClassName[] = "mem::pools::FixedSizePool2";

namespace {

inline std::uintptr_t alignUp(std::uintptr_t v, std::size_t a) { return (v + a - 1) & ~(std::uintptr_t{a} - 1); }

// Indices stay below 2^31 so that the index bits and the counter share one word comfortably.
constexpr std::uint64_t kMaxBlocks = 0x7FFFFFFFu;
constexpr std::uint32_t kMaxCache = FixedSizePool::ThreadCache::kCapacity;
constexpr int kCachesPerThread = 8;
// Set in a list's key while another thread takes the list.
constexpr std::uintptr_t kTaken = 1;

// Taken to attach or detach a thread's cache, never on the way of an allocate or free.
// Never destroyed: pools in static storage take it when they go at exit.
std::mutex& cachesLock() {
  alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
  static std::mutex* lock = new (storage) std::mutex;
  return *lock;
}

// Set once this thread's caches are gone: frees during the rest of its exit take the shared list.
thread_local bool tCachesGone = false;

// The owner's side of a list another thread may take: false when the list is
// not the pool's or is being taken, and the caller then goes another way.
inline bool enterCache(FixedSizePool::ThreadCache* c, const FixedSizePool* pool) {
  c->busy.store(true, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (c->key.load(std::memory_order_acquire) == reinterpret_cast<std::uintptr_t>(pool)) return true;
  c->busy.store(false, std::memory_order_release);
  return false;
}

inline void leaveCache(FixedSizePool::ThreadCache* c) { c->busy.store(false, std::memory_order_release); }

// Takes the top of a list its owner is inside; false when the list is empty.
inline bool popOwn(FixedSizePool::ThreadCache* c, FixedSizePool::Offset* offset) {
  std::uint32_t n = c->count.load(std::memory_order_relaxed);
  if (!n) return false;
  *offset = c->items[n - 1];
  c->count.store(n - 1, std::memory_order_relaxed);
  return true;
}

void unlinkCache(FixedSizePool::ThreadCache*& list, FixedSizePool::ThreadCache* c) {
  if (c->prev)
    c->prev->next = c->next;
  else
    list = c->next;
  if (c->next) c->next->prev = c->prev;
  c->prev = c->next = nullptr;
  c->pool.store(nullptr, std::memory_order_relaxed);
  c->key.store(0, std::memory_order_relaxed);
}

}  // namespace

namespace {
// Constant-initialised, so that reaching them costs no guard.
constinit thread_local FixedSizePool::ThreadCache tCaches[kCachesPerThread];
}  // namespace

// Reached through a plain pointer: were some of a list's fields addressed
// relative to the thread register and others through a pointer, a load would
// not take the value of the store before it and wait for it instead.
inline FixedSizePool::ThreadCache* FixedSizePool::preferredCache() const {
  ThreadCache* c = &tCaches[slot_];
  asm("" : "+r"(c));
  return c;
}

// Made when a thread first takes a cache; when the thread ends, its blocks go
// back to their pools.
struct ThreadCachesEnd {
  bool armed = false;

  ~ThreadCachesEnd() {
    tCachesGone = true;
    std::lock_guard<std::mutex> guard(cachesLock());
    for (FixedSizePool::ThreadCache& c : tCaches) {
      FixedSizePool* pool = c.pool.load(std::memory_order_relaxed);
      if (!pool) continue;
      pool->pushShared(c.items, c.count.load(std::memory_order_relaxed));
      unlinkCache(pool->caches_, &c);
    }
  }
};

namespace {
thread_local ThreadCachesEnd tCachesEnd;
}  // namespace

std::size_t FixedSizePool::roundedBlockSize(std::size_t blockSize) {
  std::size_t s = alignUp(blockSize, kGranule);
  return s ? s : kGranule;
}

std::size_t FixedSizePool::bytesFor(std::size_t count, std::size_t blockSize) {
  return count * (roundedBlockSize(blockSize) + sizeof(Index));
}

FixedSizePool::FixedSizePool(void* memory, std::size_t size, std::size_t blockSize, const char* name)
    : Pool(name),
      blockAlign_(std::size_t{1} << std::countr_zero(roundedBlockSize(blockSize))),
      blockSize_(roundedBlockSize(blockSize)) {
  build(memory, size);
}

FixedSizePool::FixedSizePool(void* memory, std::size_t size, std::size_t blockSize, std::size_t alignment,
                             const char* name)
    : Pool(name),
      blockAlign_(alignment < kGranule ? kGranule : std::bit_ceil(alignment)),
      blockSize_(alignUp(roundedBlockSize(blockSize), blockAlign_)) {
  build(memory, size);
}

void FixedSizePool::build(void* memory, std::size_t size) {
  qo::events::bufferPoolCreated(id(), memory, size, kClassName, name());
  std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t first = alignUp(begin, blockAlign_);
  std::uint64_t count = 0;
  if (memory && first >= begin && first - begin <= size)
    count = (size - (first - begin)) / (blockSize_ + sizeof(Index));
  if (count > kMaxBlocks) count = kMaxBlocks;
  count_ = static_cast<std::uint32_t>(count);
  indexBits_ = static_cast<std::uint32_t>(std::bit_width(std::uint64_t{count_} + 1));
  indexMask_ = static_cast<std::uint32_t>((std::uint64_t{1} << indexBits_) - 1);
  first_ = reinterpret_cast<std::uint8_t*>(first);
  next_ = reinterpret_cast<Index*>(first + count_ * blockSize_);
  for (std::uint32_t i = 0; i < count_; ++i) next_[i] = i + 1 < count_ ? i + 1 : indexMask_;
  head_.store(count_ ? 0 : indexMask_, std::memory_order_relaxed);
  sharedFree_.store(count_, std::memory_order_relaxed);
  cacheCap_ = count_ / 8 < kMaxCache ? count_ / 8 : kMaxCache;
  blockShift_ = std::has_single_bit(blockSize_) ? std::countr_zero(blockSize_) : -1;
  span_ = std::size_t{count_} * blockSize_;
  // Without the heavy barrier the lists could not be taken back; they hold
  // 32-bit offsets.
  if (cacheCap_ < 2 || !thread::heavyBarrierAvailable() || span_ > UINT32_MAX) cacheCap_ = 0;
  slot_ = id() % kCachesPerThread;
  if (count_) detail::poison(first_, std::size_t{count_} * blockSize_);
}

FixedSizePool::~FixedSizePool() {
  qo::events::poolDestroyed(id());
  {
    // Blocks still in threads' lists go with the pool.
    std::lock_guard<std::mutex> guard(cachesLock());
    while (caches_) unlinkCache(caches_, caches_);
  }
  if (count_) detail::unpoison(first_, std::size_t{count_} * blockSize_);
}

std::uint32_t FixedSizePool::freeCount() const {
  std::lock_guard<std::mutex> guard(cachesLock());
  std::uint64_t free = sharedFree_.load(std::memory_order_relaxed);
  for (const ThreadCache* c = caches_; c; c = c->next) free += c->count.load(std::memory_order_relaxed);
  // Blocks on their way from a list to the shared one may be counted twice for a moment.
  return free < count_ ? static_cast<std::uint32_t>(free) : count_;
}

FixedSizePool::ThreadCache* FixedSizePool::cacheOfThisThread() {
  for (ThreadCache& c : tCaches)
    if (c.pool.load(std::memory_order_relaxed) == this) return &c;
  return attachCache();
}

FixedSizePool::ThreadCache* FixedSizePool::attachCache() {
  if (tCachesGone) return nullptr;
  ThreadCache* spare = nullptr;
  if (!tCaches[slot_].pool.load(std::memory_order_relaxed)) spare = &tCaches[slot_];
  for (ThreadCache& c : tCaches)
    if (!spare && !c.pool.load(std::memory_order_relaxed)) spare = &c;
  if (!spare) return nullptr;
  tCachesEnd.armed = true;
  std::lock_guard<std::mutex> guard(cachesLock());
  // A pool that went away left its blocks to its memory; what was counted goes with it.
  spare->count.store(0, std::memory_order_relaxed);
  spare->next = caches_;
  if (caches_) caches_->prev = spare;
  caches_ = spare;
  spare->pool.store(this, std::memory_order_relaxed);
  spare->key.store(reinterpret_cast<std::uintptr_t>(this), std::memory_order_relaxed);
  return spare;
}

std::uint32_t FixedSizePool::popShared() {
  const std::uint64_t mask = indexMask_;
  std::uint64_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    auto index = static_cast<std::uint32_t>(head & mask);
    if (index == mask) return index;
    // May be stale when another thread took the block meanwhile; the exchange then fails.
    std::uint64_t next = nextOf(index);
    std::uint64_t newHead = ((head & ~mask) + (std::uint64_t{1} << indexBits_)) | next;
    if (head_.compare_exchange_weak(head, newHead, std::memory_order_acquire, std::memory_order_acquire)) {
      sharedFree_.fetch_sub(1, std::memory_order_relaxed);
      return index;
    }
  }
}

void FixedSizePool::pushShared(Index top, Index bottom, std::uint32_t n) {
  // Counted before they are on the list, so that a pop never finds the count short.
  sharedFree_.fetch_add(n, std::memory_order_relaxed);
  const std::uint64_t mask = indexMask_;
  std::uint64_t head = head_.load(std::memory_order_relaxed);
  for (;;) {
    setNext(bottom, static_cast<Index>(head & mask));
    std::uint64_t newHead = ((head & ~mask) + (std::uint64_t{1} << indexBits_)) | top;
    if (head_.compare_exchange_weak(head, newHead, std::memory_order_release, std::memory_order_relaxed)) return;
  }
}

void FixedSizePool::pushShared(const Offset* items, std::uint32_t n) {
  if (!n) return;
  for (std::uint32_t i = 0; i + 1 < n; ++i) setNext(indexOf(items[i]), indexOf(items[i + 1]));
  pushShared(indexOf(items[0]), indexOf(items[n - 1]), n);
}

// Out of line, so that the common free keeps to few registers.
void FixedSizePool::flushHalf(ThreadCache* c) {
  // The older half goes back in one exchange, the newer blocks stay warm.
  std::uint32_t half = cacheCap_ / 2;
  std::uint32_t n = c->count.load(std::memory_order_relaxed);
  pushShared(c->items, half);
  std::memmove(c->items, c->items + half, (n - half) * sizeof(Offset));
  // After the push: a thread that finds every list empty may rely on the shared list.
  c->count.store(n - half, std::memory_order_release);
}

// The common request takes a block from this thread's list in the slot the
// pool prefers; everything else goes out of line.
void* FixedSizePool::doAllocate(std::size_t size, std::size_t align, CodeAddress, std::uint32_t) {
  if (size > blockSize_ || align > blockAlign_) return nullptr;
  if (ThreadCache* c = preferredCache(); enterCache(c, this)) {
    Offset offset;
    bool taken = popOwn(c, &offset);
    leaveCache(c);
    if (taken) return blockAt(offset, size);
  }
  return allocateSlow(size);
}

void* FixedSizePool::allocateSlow(std::size_t size) {
  ThreadCache* c = cacheCap_ ? cacheOfThisThread() : nullptr;
  std::uint32_t index;
  if (c && enterCache(c, this)) {
    if (Offset offset; popOwn(c, &offset)) {
      leaveCache(c);
      return blockAt(offset, size);
    }
    index = popShared();
    leaveCache(c);
  } else {
    index = popShared();
  }
  // Left the own list first: a taker waits for it not to be busy.
  if (index == indexMask_ && cacheCap_) index = takeBackThreadLists();
  if (index == indexMask_) return nullptr;
  return blockAt(offsetOf(index), size);
}

std::uint32_t FixedSizePool::takeBackThreadLists() {
  std::lock_guard<std::mutex> guard(cachesLock());
  std::uint64_t waiting = 0;
  for (const ThreadCache* c = caches_; c; c = c->next) waiting += c->count.load(std::memory_order_acquire);
  // Every list empty: refuse without troubling the other threads, unless a
  // list went back to the shared one meanwhile.
  if (!waiting) return popShared();
  for (ThreadCache* c = caches_; c; c = c->next)
    c->key.store(reinterpret_cast<std::uintptr_t>(this) | kTaken, std::memory_order_relaxed);
  thread::heavyBarrier();
  for (ThreadCache* c = caches_; c; c = c->next) {
    // An owner inside its list is a few instructions from leaving it.
    while (c->busy.load(std::memory_order_acquire)) sched_yield();
    pushShared(c->items, c->count.load(std::memory_order_relaxed));
    c->count.store(0, std::memory_order_relaxed);
    c->key.store(reinterpret_cast<std::uintptr_t>(this), std::memory_order_release);
  }
  return popShared();
}

void* FixedSizePool::doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress, std::uint32_t) {
  if (size > blockSize_ || align > blockAlign_) return nullptr;
  detail::poison(block, blockSize_);
  detail::unpoison(block, size);
  return block;
}

void FixedSizePool::doFree(void* block, CodeAddress, std::uint32_t) {
  // Below the first block the difference wraps and fails the same test.
  std::size_t offset = reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(first_);
  if (offset >= span_) return;
  // Most block sizes are powers of two: a mask instead of a division.
  if (blockShift_ >= 0 ? offset & (blockSize_ - 1) : offset % blockSize_) return;
  detail::poison(block, blockSize_);
  if (ThreadCache* c = preferredCache(); enterCache(c, this)) {
    std::uint32_t n = c->count.load(std::memory_order_relaxed);
    if (n < cacheCap_) {
      c->items[n] = static_cast<Offset>(offset);
      c->count.store(n + 1, std::memory_order_relaxed);
      leaveCache(c);
      return;
    }
    leaveCache(c);
  }
  freeSlow(offset);
}

void FixedSizePool::freeSlow(std::size_t offset) {
  ThreadCache* c = cacheCap_ ? cacheOfThisThread() : nullptr;
  if (!c || !enterCache(c, this)) {
    Index index = indexOf(offset);
    pushShared(index, index, 1);
    return;
  }
  if (c->count.load(std::memory_order_relaxed) == cacheCap_) flushHalf(c);
  std::uint32_t n = c->count.load(std::memory_order_relaxed);
  c->items[n] = static_cast<Offset>(offset);
  c->count.store(n + 1, std::memory_order_relaxed);
  leaveCache(c);
}

}  // namespace mem::pools
