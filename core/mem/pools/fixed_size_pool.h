#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/mem/address_poisoning.h"
#include "core/mem/pool.h"

namespace mem::pools {

// Equal blocks over memory it does not own, handed out lock-free. The free
// list is a stack of block indices whose head word carries a change counter
// above the index, so a pop that read a stale head fails its exchange even
// when the same index is back on top.
//
// The next-index of each block lives in a table after the blocks, not in the
// block: a thread that read a stale head may still look up the next index of
// a block another thread has just taken and is writing, and that must not be
// the caller's bytes.
//
// In front of the shared list every thread keeps a short list of its own, so
// that a free followed by an allocate on one thread touches no shared cache
// line. A thread's list holds at most an eighth of the blocks and goes back to
// the shared list when the thread ends. A thread that finds the shared list
// empty while blocks are free takes the other threads' lists back first, so
// the pool refuses only when every block is in use. The free count is the
// shared list's count plus the lengths of the threads' lists.
class FixedSizePool final : public Pool {
 public:
  static const char kClassName[];
  static constexpr std::size_t kGranule = alignof(void*);
  using Index = std::uint32_t;
  // A block's distance in bytes from the first block.
  using Offset = std::uint32_t;

  // Block size rounded up to the granule; block alignment its lowest set bit.
  FixedSizePool(void* memory, std::size_t size, std::size_t blockSize, const char* name);
  // The same with an explicit block alignment (at least the granule); the
  // block size grows to a multiple of it so that every block is aligned.
  FixedSizePool(void* memory, std::size_t size, std::size_t blockSize, std::size_t alignment, const char* name);

  // Bytes for `count` blocks of `blockSize` (rounded) with their table,
  // starting at an address aligned to the block alignment.
  static std::size_t bytesFor(std::size_t count, std::size_t blockSize);
  static std::size_t roundedBlockSize(std::size_t blockSize);

  const char* getClassName() const override { return kClassName; }

  std::size_t blockSize() const { return blockSize_; }
  std::size_t blockAlignment() const { return blockAlign_; }
  std::uint32_t blockCount() const { return count_; }
  std::uint32_t indexBits() const { return indexBits_; }
  std::uint32_t emptyIndex() const { return indexMask_; }
  // Blocks not in use, also those waiting in threads' own lists.
  std::uint32_t freeCount() const;
  // How many freed blocks one thread keeps for itself.
  std::uint32_t threadCacheCapacity() const { return cacheCap_; }

  struct ThreadCache;

 protected:
  ~FixedSizePool() override;

  void* doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void* doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void doFree(void* block, CodeAddress addr, std::uint32_t kind) override;

 private:
  void build(void* memory, std::size_t size);
  void* blockAt(Offset offset, [[maybe_unused]] std::size_t size) {
    void* block = first_ + offset;
    detail::unpoison(block, size);
    return block;
  }
  Offset offsetOf(Index index) const { return static_cast<Offset>(std::size_t{index} * blockSize_); }
  // Most block sizes are powers of two: a shift instead of a division.
  Index indexOf(std::size_t offset) const {
    return static_cast<Index>(blockShift_ >= 0 ? offset >> blockShift_ : offset / blockSize_);
  }
  [[gnu::noinline]] void* allocateSlow(std::size_t size);
  [[gnu::noinline]] void freeSlow(std::size_t offset);
  // This thread's list in the slot the pool prefers; it may be another pool's.
  ThreadCache* preferredCache() const;
  ThreadCache* cacheOfThisThread();
  ThreadCache* attachCache();
  std::uint32_t popShared();
  // Slow path of an empty shared list: moves every thread's list to it.
  [[gnu::noinline]] std::uint32_t takeBackThreadLists();
  // Pushes the chain top..bottom of n blocks, already linked through the table.
  void pushShared(Index top, Index bottom, std::uint32_t n);
  // Links `n` blocks through the table and pushes them in one exchange.
  void pushShared(const Offset* items, std::uint32_t n);
  [[gnu::noinline]] void flushHalf(ThreadCache* c);
  Index nextOf(Index i) const { return std::atomic_ref<Index>(next_[i]).load(std::memory_order_relaxed); }
  void setNext(Index i, Index n) { std::atomic_ref<Index>(next_[i]).store(n, std::memory_order_relaxed); }
  friend struct ThreadCachesEnd;

  std::size_t blockAlign_;
  std::size_t blockSize_;
  std::uint32_t count_ = 0;
  std::uint32_t indexBits_ = 1;
  std::uint32_t indexMask_ = 1;
  std::uint32_t cacheCap_ = 0;
  int blockShift_ = -1;
  // This pool's list is looked for first in this slot of a thread's lists.
  std::uint32_t slot_ = 0;
  // The bytes of all blocks: a freed address this far past the first or more is not ours.
  std::size_t span_ = 0;
  // Read on every request: with the fields above, away from the shared
  // list's head, which other threads write.
  std::uint8_t* first_ = nullptr;
  Index* next_ = nullptr;
  // Guarded by the lock of the thread caches: the caches holding blocks of this pool.
  ThreadCache* caches_ = nullptr;
  // The shared list and its count, on a line of their own.
  alignas(64) std::atomic<std::uint32_t> sharedFree_{0};
  std::atomic<std::uint64_t> head_{1};
};

// One thread's blocks for one pool, a stack of their offsets in the thread's own
// memory: linking them through the shared table would make threads write to
// each other's cache lines.
//
// Another thread may take the blocks back. The owner marks the list busy and
// then reads its key; the taker marks the key taken, runs a heavy barrier and
// waits until the list is not busy. The barrier stands in for the
// fence the owner would otherwise need between its mark and its look, so one
// of the two always sees the other.
struct FixedSizePool::ThreadCache {
  static constexpr std::uint32_t kCapacity = 128;
  // The pool's address, with the low bit set while the list is being taken:
  // one load tells the owner both that the list is its pool's and that it may
  // use it.
  std::atomic<std::uintptr_t> key{0};
  std::atomic<bool> busy{false};
  // Written by the owner and by a taker, read by freeCount() anywhere.
  std::atomic<std::uint32_t> count{0};
  Offset items[kCapacity] = {};
  // The pool whatever its key says, for the bookkeeping under the lock.
  std::atomic<FixedSizePool*> pool{nullptr};
  ThreadCache* prev = nullptr;
  ThreadCache* next = nullptr;
};

}  // namespace mem::pools
