#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/mem/address_poisoning.h"

namespace mem::pools {

class BufferPool;

constexpr std::size_t bufferPoolClassSize(int c) {
  if (c < 16) return 16 * static_cast<std::size_t>(c + 1);
  int e = 8 + (c - 16) / 4;
  int sub = (c - 16) % 4;
  return (std::size_t{1} << e) + static_cast<std::size_t>(sub + 1) * (std::size_t{1} << (e - 2));
}

// Blocks one thread gave back to one locked buffer pool, kept for that
// thread's next requests of the same size class, so that the common
// allocate/free pair takes no lock. The blocks stay busy in the pool's chain
// while kept; the pool makes sure neighbours never merge into them.
//
// Every thread has a few of these, one per pool it frees to. A pool being
// destroyed forgets its caches (the blocks go with its buffer); a thread
// ending gives its blocks back to their pools.
class BufferPoolCache {
 public:
  // Size classes: steps of 16 up to 256, then four per doubling up to kMaxSize.
  static constexpr int kClasses = 28;
  static constexpr std::size_t kMaxSize = 2048;
  // The most a kept block may hold beyond its class before it goes back.
  static constexpr std::size_t kMaxCapacity = kMaxSize + kMaxSize / 4;

  static constexpr std::size_t classSize(int c) { return bufferPoolClassSize(c); }
  // The least class that holds `size` (1 to kMaxSize).
  static int classOf(std::size_t size) { return kClassOf[(size + 15) / 16]; }
  // The greatest class a block of `capacity` bytes holds, or -1.
  static int binOf(std::size_t capacity) {
    return capacity >= kMaxSize ? kClasses - 1 : classOf(capacity + 1) - 1;
  }

  // This thread's cache for `pool`, or null.
  static BufferPoolCache* find(const BufferPool* pool);
  // This thread's cache in the slot a pool of id `poolId` takes when it can;
  // it may be another pool's.
  static BufferPoolCache* preferred(std::uint32_t poolId);
  bool isFor(const BufferPool* pool) const { return pool_.load(std::memory_order_relaxed) == pool; }
  // Whether a block of bin `c` may be kept without passing the limit.
  bool hasRoomFor(int c) const { return held_ + kClassSize[c] <= limit_; }
  // Takes a slot for `pool`, which has none yet; null once the thread is ending.
  static BufferPoolCache* claim(BufferPool* pool, std::size_t limit);
  // Forgets every thread's cache of `pool`.
  static void detachAll(BufferPool* pool);

  // A kept block of class `c` or the next one up whose address suits `align`, or null.
  MEM_NO_ADDRESS_CHECKS void* pop(int c, std::size_t align) {
    for (int bin = c; bin < c + 2 && bin < kClasses; ++bin) {
      void* b = bins_[bin];
      if (!b || (reinterpret_cast<std::uintptr_t>(b) & (align - 1))) continue;
      bins_[bin] = linkOf(b);
      held_ -= kClassSize[bin];
      return b;
    }
    return nullptr;
  }
  // Keeps `block` (user address, at least 16 bytes) in bin `c`; false when
  // that would pass the limit.
  MEM_NO_ADDRESS_CHECKS bool push(void* block, int c) {
    if (held_ + kClassSize[c] > limit_) return false;
    *static_cast<void**>(block) = bins_[c];
    bins_[c] = block;
    held_ += kClassSize[c];
    return true;
  }
  // Hands every kept block to `give` and empties the cache.
  template <typename Give>
  void drain(Give&& give) {
    for (void*& bin : bins_) {
      while (void* b = bin) {
        bin = linkOf(b);
        give(b);
      }
    }
    held_ = 0;
  }

 // Run when a thread ends: every slot's blocks go back to their pools.
  static void releaseThread();

 private:
  // Kept blocks are poisoned: their link lives in their first word.
  MEM_NO_ADDRESS_CHECKS static void* linkOf(void* block) { return *static_cast<void**>(block); }

  static constexpr std::array<std::size_t, kClasses> kClassSize = [] {
    std::array<std::size_t, kClasses> t{};
    for (int c = 0; c < kClasses; ++c) t[c] = bufferPoolClassSize(c);
    return t;
  }();
  // By size in steps of 16, rounded up.
  static constexpr std::array<std::uint8_t, kMaxSize / 16 + 1> kClassOf = [] {
    std::array<std::uint8_t, kMaxSize / 16 + 1> t{};
    int c = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
      while (bufferPoolClassSize(c) < i * 16) ++c;
      t[i] = static_cast<std::uint8_t>(c);
    }
    return t;
  }();

  // Under the registry lock: the blocks go back and the slot is free.
  void release();

  std::atomic<BufferPool*> pool_{nullptr};
  BufferPoolCache* nextOfPool_ = nullptr;  // the pool's list, under the registry lock
  std::size_t held_ = 0;
  std::size_t limit_ = 0;
  void* bins_[kClasses] = {};
};

inline constexpr int kBufferPoolCacheSlots = 8;
// Constant-initialised, so that the lookup on every request needs no guard.
extern constinit thread_local BufferPoolCache tBufferPoolCaches[kBufferPoolCacheSlots];

// Reached through a plain pointer: were some of a slot's fields addressed
// relative to the thread register and others through a pointer, a load would
// not take the value of the store before it and wait for it instead.
inline BufferPoolCache* BufferPoolCache::preferred(std::uint32_t poolId) {
  BufferPoolCache* s = &tBufferPoolCaches[poolId % kBufferPoolCacheSlots];
  asm("" : "+r"(s));
  return s;
}

inline BufferPoolCache* BufferPoolCache::find(const BufferPool* pool) {
  for (BufferPoolCache& s : tBufferPoolCaches)
    if (s.pool_.load(std::memory_order_relaxed) == pool) return &s;
  return nullptr;
}

}  // namespace mem::pools
