#include "core/mem/pools/buffer_pool.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/mem/address_poisoning.h"
#include "core/mem/pools/buffer_pool_cache.h"
#include "core/qo/events.h"

namespace mem::pools {

const char BufferPool::kClassName[] = "mem::pools::BufferPool";

namespace {

using Block = BufferPool::Block;
constexpr std::size_t H = BufferPool::kHeaderSize;
constexpr std::size_t G = BufferPool::kGranule;

inline std::uintptr_t alignUp(std::uintptr_t v, std::size_t a) { return (v + a - 1) & ~(std::uintptr_t{a} - 1); }
inline std::uintptr_t alignDown(std::uintptr_t v, std::size_t a) { return v & ~(std::uintptr_t{a} - 1); }
inline std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
inline Block* blockAt(std::uintptr_t a) { return reinterpret_cast<Block*>(a); }
inline std::uint8_t* userOf(Block* b) { return reinterpret_cast<std::uint8_t*>(b) + H; }

// freePrev of a busy block a thread keeps or got from its cache.
Block* const kCachedMark = reinterpret_cast<Block*>(std::uintptr_t{1});

MEM_NO_ADDRESS_CHECKS inline bool isBusy(const Block* b) { return addr(b->freePrev) <= 1; }
MEM_NO_ADDRESS_CHECKS inline bool isCached(const Block* b) { return b->freePrev == kCachedMark; }
MEM_NO_ADDRESS_CHECKS inline Block* freeNext(const Block* b) { return blockAt(b->link); }
MEM_NO_ADDRESS_CHECKS inline std::uintptr_t allocationEnd(const Block* b) { return b->link; }

// A kept block's allocation end is set by its holder without the lock, and its
// end may grow under the lock while the holder reads it. The headers are
// poisoned, hence the builtins rather than std::atomic_ref.
MEM_NO_ADDRESS_CHECKS inline std::uintptr_t loadEnd(const Block* b) {
  return __atomic_load_n(&b->link, __ATOMIC_RELAXED);
}
MEM_NO_ADDRESS_CHECKS inline void storeEnd(Block* b, std::uintptr_t end) {
  __atomic_store_n(&b->link, end, __ATOMIC_RELAXED);
}
MEM_NO_ADDRESS_CHECKS inline Block* loadNext(const Block* b) { return __atomic_load_n(&b->next, __ATOMIC_RELAXED); }
MEM_NO_ADDRESS_CHECKS inline void storeNext(Block* b, Block* n) { __atomic_store_n(&b->next, n, __ATOMIC_RELAXED); }

// Block `b` follows `p` in address order and precedes `n`.
MEM_NO_ADDRESS_CHECKS inline void chain(Block* p, Block* b, Block* n) {
  b->prev = p;
  p->next = b;
  b->next = n;
  n->prev = b;
}

MEM_NO_ADDRESS_CHECKS inline void insertFreeAfter(Block* pos, Block* b) {
  Block* n = freeNext(pos);
  b->freePrev = pos;
  b->link = addr(n);
  n->freePrev = b;
  pos->link = addr(b);
}

MEM_NO_ADDRESS_CHECKS inline void unlinkFree(Block* fp, Block* fn) {
  fp->link = addr(fn);
  fn->freePrev = fp;
}

// `b` takes the free-ring place whose neighbours were fp and fn.
MEM_NO_ADDRESS_CHECKS inline void takeFreePlace(Block* b, Block* fp, Block* fn) {
  b->freePrev = fp;
  b->link = addr(fn);
  fp->link = addr(b);
  fn->freePrev = b;
}

// Locks when the pool has a lock.
class Guard {
 public:
  explicit Guard(std::recursive_mutex* m) : m_(m) {
    if (m_) m_->lock();
  }
  ~Guard() {
    if (m_) m_->unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::recursive_mutex* m_;
};

}  // namespace

MEM_NO_ADDRESS_CHECKS BufferPool::BufferPool(void* memory, std::size_t size, std::recursive_mutex* lock,
                                             const char* name)
    : Pool(name), lock_(lock) {
  qo::events::bufferPoolCreated(id(), memory, size, kClassName, this->name());
  if (!memory || size < kMinBufferSize) return;
  std::uintptr_t lo = alignUp(addr(memory), G);
  std::uintptr_t hi = alignDown(addr(memory) + size - H, G);
  if (hi < lo + 3 * H + G) return;

  Block* s0 = blockAt(lo);
  Block* f = blockAt(lo + H);
  Block* g = blockAt(lo + 2 * H);
  Block* s1 = blockAt(hi);
  s0->prev = nullptr;
  s0->next = f;
  f->prev = s0;
  f->next = g;
  f->freePrev = nullptr;
  f->link = addr(f) + H;
  g->prev = f;
  g->next = s1;
  s1->prev = g;
  s1->next = nullptr;
  s1->freePrev = nullptr;
  s1->link = hi + H;
  s0->freePrev = g;
  s0->link = addr(g);
  g->freePrev = s0;
  g->link = addr(s0);
  head_ = s0;
  first_ = f;
  tail_ = s1;
  detail::poison(s0, hi + H - lo);
}

BufferPool::~BufferPool() {
  // Kept blocks go with the buffer.
  if (lock_) BufferPoolCache::detachAll(this);
  qo::events::poolDestroyed(id());
  // The buffer is its owner's again, as it was given.
  if (head_) detail::unpoison(head_, addr(tail_) + H - addr(head_));
}

MEM_NO_ADDRESS_CHECKS void* BufferPool::allocateLocked(std::size_t size, std::size_t align) {
  if (!head_ || size > kMaxRequest - H) return nullptr;
  if (align < G) align = G;
  std::size_t need = size + H;
  Block* b = freeNext(head_);
  Block* h = nullptr;
  for (; b != head_; b = freeNext(b)) {
    if (addr(b->next) - addr(b) < need) continue;
    std::uintptr_t candidate = alignUp(addr(b) + H, align) - H;
    if (candidate + need <= addr(b->next)) {
      h = blockAt(candidate);
      break;
    }
  }
  if (!h) return nullptr;

  Block* oldNext = b->next;
  std::uintptr_t e = alignUp(addr(h) + H + size, G);
  std::size_t front = addr(h) - addr(b);
  std::size_t tail = addr(oldNext) - e;
  if (front > H) {
    // b keeps its front part and its free-ring place.
    b->next = h;
    h->prev = b;
    if (tail > H) {
      chain(h, blockAt(e), oldNext);
      insertFreeAfter(b, blockAt(e));
    } else {
      h->next = oldNext;
      oldNext->prev = h;
    }
  } else {
    // h replaces b, whose front gap becomes slack of the block before it.
    Block* prev = b->prev;
    Block* fp = b->freePrev;
    Block* fn = freeNext(b);
    h->prev = prev;
    storeNext(prev, h);
    if (tail > H) {
      Block* rest = blockAt(e);
      h->next = rest;
      rest->prev = h;
      rest->next = oldNext;
      oldNext->prev = rest;
      takeFreePlace(rest, fp, fn);
    } else {
      unlinkFree(fp, fn);
      h->next = oldNext;
      oldNext->prev = h;
    }
  }
  h->freePrev = nullptr;
  h->link = e;
  detail::unpoison(userOf(h), size);
  return userOf(h);
}

MEM_NO_ADDRESS_CHECKS void BufferPool::freeLocked(void* block) {
  Block* h = blockAt(addr(block) - H);
  Block* p = h->prev;
  Block* n = h->next;
  detail::poison(block, allocationEnd(h) - addr(block));
  if (!isBusy(p)) {
    if (!isBusy(n)) {
      unlinkFree(n->freePrev, freeNext(n));
      Block* nn = n->next;
      p->next = nn;
      nn->prev = p;
    } else {
      p->next = n;
      n->prev = p;
    }
    return;
  }
  // The freed block starts where p's data ends, taking p's slack with it,
  // unless p's holder may still use that slack.
  Block* d = isCached(p) ? h : blockAt(allocationEnd(p));
  if (d != h) {
    d->prev = p;
    p->next = d;
  }
  if (!isBusy(n)) {
    Block* nn = n->next;
    Block* fp = n->freePrev;
    Block* fn = freeNext(n);
    d->next = nn;
    nn->prev = d;
    takeFreePlace(d, fp, fn);
  } else {
    d->next = n;
    n->prev = d;
    insertFreeAfter(head_, d);
  }
}

MEM_NO_ADDRESS_CHECKS bool BufferPool::resizeInPlace(void* block, std::size_t size, std::size_t align) {
  if (addr(block) & (align - 1)) return false;
  Block* h = blockAt(addr(block) - H);
  std::size_t current = allocationEnd(h) - addr(block);
  std::uintptr_t newEnd = alignUp(addr(block) + size, G);
  Block* n = h->next;
  if (size <= current) {
    detail::poison(block, current);
    detail::unpoison(block, size);
    h->link = newEnd;
    if (!isBusy(n) && addr(n) > newEnd) {
      // The free successor moves down and grows.
      Block* nn = n->next;
      Block* fp = n->freePrev;
      Block* fn = freeNext(n);
      Block* m = blockAt(newEnd);
      chain(h, m, nn);
      takeFreePlace(m, fp, fn);
    } else if (isBusy(n) && addr(n) - newEnd > H) {
      Block* m = blockAt(newEnd);
      chain(h, m, n);
      insertFreeAfter(head_, m);
    }
    return true;
  }
  if (isCached(h) && newEnd <= addr(n)) {
    h->link = newEnd;
    detail::unpoison(block, size);
    return true;
  }
  if (isBusy(n) || addr(n->next) < newEnd) return false;
  Block* nn = n->next;
  Block* fp = n->freePrev;
  Block* fn = freeNext(n);
  h->link = newEnd;
  if (addr(nn) - newEnd > H) {
    Block* m = blockAt(newEnd);
    chain(h, m, nn);
    takeFreePlace(m, fp, fn);
  } else {
    unlinkFree(fp, fn);
    h->next = nn;
    nn->prev = h;
  }
  detail::unpoison(block, size);
  return true;
}

std::size_t BufferPool::cacheLimit() const {
  constexpr std::size_t kMostKept = 128 * 1024;
  std::size_t total = addr(tail_) - addr(head_);
  return total / 32 < kMostKept ? total / 32 : kMostKept;
}

// The common request takes a block this thread kept in the slot the pool
// prefers; everything else goes out of line. Only a locked pool with a
// buffer has caches, and blocks are aligned to at least G.
MEM_NO_ADDRESS_CHECKS void* BufferPool::doAllocate(std::size_t size, std::size_t align, CodeAddress, std::uint32_t) {
  if (size <= BufferPoolCache::kMaxSize && align <= kCachedAlign) {
    BufferPoolCache* cache = BufferPoolCache::preferred(id());
    if (cache->isFor(this)) {
      if (void* b = cache->pop(BufferPoolCache::classOf(size), align)) {
        storeEnd(blockAt(addr(b) - H), alignUp(addr(b) + size, G));
        detail::unpoison(b, size);
        return b;
      }
    }
  }
  return allocateSlow(size, align);
}

MEM_NO_ADDRESS_CHECKS void* BufferPool::allocateSlow(std::size_t size, std::size_t align) {
  if (align < G) align = G;
  if (lock_ && head_ && size <= BufferPoolCache::kMaxSize && align <= kCachedAlign) {
    int c = BufferPoolCache::classOf(size);
    if (BufferPoolCache* cache = BufferPoolCache::find(this)) {
      if (void* b = cache->pop(c, align)) {
        storeEnd(blockAt(addr(b) - H), alignUp(addr(b) + size, G));
        detail::unpoison(b, size);
        return b;
      }
    }
    return allocateForCache(c, size, align);
  }
  Guard guard(lock_);
  return allocateLocked(size, align);
}

MEM_NO_ADDRESS_CHECKS void* BufferPool::allocateForCache(int c, std::size_t size, std::size_t align) {
  Guard guard(lock_);
  std::size_t reserve = BufferPoolCache::classSize(c);
  void* b = allocateLocked(reserve, align);
  if (!b) {
    // What this thread keeps may be what the request lacks.
    if (BufferPoolCache* cache = BufferPoolCache::find(this)) returnCacheLocked(*cache);
    b = allocateLocked(reserve, align);
  }
  if (!b) return allocateLocked(size, align);
  Block* h = blockAt(addr(b) - H);
  detail::poison(b, reserve);
  detail::unpoison(b, size);
  h->link = alignUp(addr(b) + size, G);
  h->freePrev = kCachedMark;
  // A thread that gives blocks back gets a few more of the class while the
  // lock is held: fewer trips to the lock, and its blocks lie together, off
  // the cache lines of other threads' blocks.
  if (BufferPoolCache* cache = BufferPoolCache::find(this)) {
    constexpr int kRefill = 3;
    for (int i = 0; i < kRefill; ++i) {
      void* more = allocateLocked(reserve, align);
      if (!more) break;
      Block* m = blockAt(addr(more) - H);
      detail::poison(more, reserve);
      m->link = addr(more);
      m->freePrev = kCachedMark;
      if (!cache->push(more, BufferPoolCache::binOf(addr(m->next) - addr(more)))) {
        freeLocked(more);
        break;
      }
    }
  }
  return b;
}

MEM_NO_ADDRESS_CHECKS bool BufferPool::keepForReuse(void* block) {
  Block* h = blockAt(addr(block) - H);
  std::size_t capacity = addr(loadNext(h)) - addr(block);
  if (capacity > BufferPoolCache::kMaxCapacity) return false;
  int bin = BufferPoolCache::binOf(capacity);
  if (bin < 0) return false;
  BufferPoolCache* cache = BufferPoolCache::find(this);
  if (!cache) return keepInNewCache(block, bin);
  detail::poison(block, h->link - addr(block));
  storeEnd(h, addr(block));
  return cache->push(block, bin) || keepInFullCache(*cache, block, bin);
}

MEM_NO_ADDRESS_CHECKS bool BufferPool::keepInNewCache(void* block, int bin) {
  std::size_t limit = cacheLimit();
  if (limit < BufferPoolCache::kMaxSize / 8) return false;
  BufferPoolCache* cache = BufferPoolCache::claim(this, limit);
  if (!cache) return false;
  Block* h = blockAt(addr(block) - H);
  detail::poison(block, h->link - addr(block));
  storeEnd(h, addr(block));
  return cache->push(block, bin) || keepInFullCache(*cache, block, bin);
}

// The cache is past its limit: everything in it goes back, then the block stays.
MEM_NO_ADDRESS_CHECKS bool BufferPool::keepInFullCache(BufferPoolCache& cache, void* block, int bin) {
  Guard guard(lock_);
  returnCacheLocked(cache);
  if (!cache.push(block, bin)) freeLocked(block);
  return true;
}

void BufferPool::returnCache(BufferPoolCache& cache) {
  Guard guard(lock_);
  returnCacheLocked(cache);
}

void BufferPool::returnCacheLocked(BufferPoolCache& cache) {
  cache.drain([this](void* b) { freeLocked(b); });
}

MEM_NO_ADDRESS_CHECKS void* BufferPool::doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress,
                                                     std::uint32_t) {
  if (size > kMaxRequest - H) return nullptr;
  if (align < G) align = G;
  Guard guard(lock_);
  if (resizeInPlace(block, size, align)) return block;
  void* moved = allocateLocked(size, align);
  if (!moved) return nullptr;
  std::size_t current = allocationEnd(blockAt(addr(block) - H)) - addr(block);
  // The whole rounded size moves, as the block owned it.
  detail::unpoison(block, current);
  std::memcpy(moved, block, current < size ? current : size);
  freeLocked(block);
  return moved;
}

// The common free keeps a marked block in this thread's cache in the slot
// the pool prefers, when it has room; everything else goes out of line.
MEM_NO_ADDRESS_CHECKS void BufferPool::doFree(void* block, CodeAddress, std::uint32_t) {
  // Only the caller reads or writes its block's mark until it is freed, and
  // only locked pools mark blocks.
  Block* h = blockAt(addr(block) - H);
  if (isCached(h)) {
    BufferPoolCache* cache = BufferPoolCache::preferred(id());
    std::size_t capacity = addr(loadNext(h)) - addr(block);
    if (cache->isFor(this) && capacity <= BufferPoolCache::kMaxCapacity) {
      int bin = BufferPoolCache::binOf(capacity);
      if (bin >= 0 && cache->hasRoomFor(bin)) {
        detail::poison(block, h->link - addr(block));
        storeEnd(h, addr(block));
        cache->push(block, bin);
        return;
      }
    }
  }
  freeSlow(block);
}

MEM_NO_ADDRESS_CHECKS void BufferPool::freeSlow(void* block) {
  // Only the caller reads or writes its block's mark until it is freed.
  if (lock_ && isCached(blockAt(addr(block) - H)) && keepForReuse(block)) return;
  Guard guard(lock_);
  freeLocked(block);
}

MEM_NO_ADDRESS_CHECKS std::size_t BufferPool::getUsedBytes() const {
  Guard guard(lock_);
  if (!head_) return 0;
  std::size_t used = 0;
  for (Block* b = first_->next; b != tail_; b = b->next)
    if (isBusy(b)) used += loadEnd(b) - addr(b) - H;
  return used;
}

MEM_NO_ADDRESS_CHECKS std::size_t BufferPool::getFreeBytes() const {
  Guard guard(lock_);
  if (!head_) return 0;
  // The caller's kept blocks are free to it: they go back first. The chain
  // changes, not what the pool holds, hence the cast.
  if (lock_)
    if (BufferPoolCache* cache = BufferPoolCache::find(this)) const_cast<BufferPool*>(this)->returnCacheLocked(*cache);
  std::size_t free = 0;
  for (Block* b = freeNext(head_); b != head_; b = freeNext(b)) free += addr(b->next) - addr(b) - H;
  return free;
}

std::size_t BufferPool::getTotalBytes() const {
  Guard guard(lock_);
  return getUsedBytes() + getFreeBytes();
}

MEM_NO_ADDRESS_CHECKS void BufferPool::dumpBlock(const void* header) {
  const auto* b = static_cast<const Block*>(header);
  std::printf("memBlock at addr: %p\n", header);
  std::printf("  prev = %p\n", static_cast<void*>(b->prev));
  std::printf("  next = %p\n", static_cast<void*>(b->next));
  if (isBusy(b)) {
    std::printf("  state = busy\n");
    std::printf("    allocationEnd = %p\n", reinterpret_cast<void*>(loadEnd(b)));
  } else {
    std::printf("  state = free\n");
    std::printf("    free.prev = %p\n", static_cast<void*>(b->freePrev));
    std::printf("    free.next = %p\n", reinterpret_cast<void*>(b->link));
  }
}

BufferPool* BufferPool::createInPlace(void* buffer, std::size_t size, bool locked, const char* name) {
  if (!buffer) return nullptr;
  std::uintptr_t end = addr(buffer) + size;
  std::uintptr_t p = addr(buffer);
  std::uintptr_t lockAt = 0;
  if (locked) {
    lockAt = alignUp(p, alignof(std::recursive_mutex));
    p = lockAt + sizeof(std::recursive_mutex);
  }
  p = alignUp(p, alignof(BufferPool));
  std::uintptr_t memory = p + sizeof(BufferPool);
  if (memory > end || end - memory < kMinBufferSize) return nullptr;
  std::recursive_mutex* lock = locked ? new (reinterpret_cast<void*>(lockAt)) std::recursive_mutex : nullptr;
  return new (reinterpret_cast<void*>(p)) BufferPool(reinterpret_cast<void*>(memory), end - memory, lock, name);
}

void BufferPool::destroyInPlace(BufferPool* pool) {
  if (!pool) return;
  if (pool->lock_) {
    // No thread may give kept blocks back through the lock once it is gone.
    BufferPoolCache::detachAll(pool);
    pool->lock_->~recursive_mutex();
  }
  pool->destroy(0);
}

}  // namespace mem::pools
