/*
 * Binds each thread's cache slots to pools and undoes the binding on eviction, thread end or pool
 * destruction. A claim tries the slot at the pool's id modulo the slot count, then a free one, and
 * otherwise evicts in rotation, handing the evicted blocks back first. A bound slot is also on its
 * pool's list, and both change together under gRegistry.
 */
#include "core/mem/pools/buffer_pool_cache.h"

#include <mutex>

#include "core/mem/pools/buffer_pool.h"

namespace mem::pools {

constinit thread_local BufferPoolCache tBufferPoolCaches[kBufferPoolCacheSlots];

namespace {

constexpr int kSlots = kBufferPoolCacheSlots;
thread_local int tNextEvicted = 0;
thread_local bool tEnding = false;

// Guards the slots' pool pointers against pools being destroyed and every
// pool's list of slots. Taken only to claim, evict, end a thread or destroy a pool.
std::mutex gRegistry;

struct Reaper {
  bool armed = false;
  ~Reaper();
};
thread_local Reaper tReaper;

}  // namespace

void BufferPoolCache::release() {
  BufferPool* pool = pool_.load(std::memory_order_relaxed);
  pool->returnCache(*this);
  for (BufferPoolCache** at = &pool->caches_; *at; at = &(*at)->nextOfPool_) {
    if (*at == this) {
      *at = nextOfPool_;
      break;
    }
  }
  nextOfPool_ = nullptr;
  pool_.store(nullptr, std::memory_order_relaxed);
}

BufferPoolCache* BufferPoolCache::claim(BufferPool* pool, std::size_t limit) {
  if (tEnding) return nullptr;
  // Touching the reaper registers its destructor for this thread.
  tReaper.armed = true;
  std::lock_guard<std::mutex> registry(gRegistry);
  BufferPoolCache* slot = &tBufferPoolCaches[pool->id() % kSlots];
  // With 8 slots, pools with ids 3 and 11 both prefer slot 3; the later one takes a free slot.
  if (slot->pool_.load(std::memory_order_relaxed)) slot = find(nullptr);
  if (!slot) {
    slot = &tBufferPoolCaches[tNextEvicted];
    tNextEvicted = (tNextEvicted + 1) % kSlots;
    slot->release();
  }
  // detachAll leaves the old count and bins in the slot, so they must be cleared before reuse.
  slot->held_ = 0;
  slot->limit_ = limit;
  for (void*& bin : slot->bins_) bin = nullptr;
  slot->nextOfPool_ = pool->caches_;
  pool->caches_ = slot;
  slot->pool_.store(pool, std::memory_order_relaxed);
  return slot;
}

void BufferPoolCache::detachAll(BufferPool* pool) {
  std::lock_guard<std::mutex> registry(gRegistry);
  for (BufferPoolCache* s = pool->caches_; s;) {
    BufferPoolCache* next = s->nextOfPool_;
    s->pool_.store(nullptr, std::memory_order_relaxed);
    s->nextOfPool_ = nullptr;
    s = next;
  }
  pool->caches_ = nullptr;
}

void BufferPoolCache::releaseThread() {
  // Set first, so that no later claim fills a slot after its blocks have gone back.
  tEnding = true;
  std::lock_guard<std::mutex> registry(gRegistry);
  for (BufferPoolCache& s : tBufferPoolCaches)
    if (s.pool_.load(std::memory_order_relaxed)) s.release();
}

namespace {

Reaper::~Reaper() { BufferPoolCache::releaseThread(); }

}  // namespace

}  // namespace mem::pools
