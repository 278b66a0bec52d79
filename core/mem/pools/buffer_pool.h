#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/mem/pool.h"

namespace mem::pools {

class BufferPoolCache;

// First fit over one buffer it does not own: an address-ordered chain of
// blocks, each behind a header, with a doubly linked ring of free blocks.
// Splits on allocation, merges both neighbours on free.
//
// A locked pool keeps small blocks a thread frees for that thread's next
// requests (BufferPoolCache). Such a block is busy in the chain with a mark
// in freePrev; neighbours never take its slack, so the thread that holds it
// may set its allocation end without the lock. Blocks kept by a thread count
// as neither used nor free; getFreeBytes first gives back the caller's own.
class BufferPool final : public Pool {
 public:
  // Block header. A block is busy when freePrev is null or kCachedMark; `link`
  // is then the end of its user data, else the next block of the free ring.
  struct Block {
    Block* prev;
    Block* next;
    Block* freePrev;
    std::uintptr_t link;
  };

  static const char kClassName[];
  // Every block address and size is a multiple of the header's alignment,
  // which is also the least alignment handed out. A remainder of a header or
  // less is never split off: it stays as slack of the block before it.
  static constexpr std::size_t kHeaderSize = sizeof(Block);
  static constexpr std::size_t kGranule = alignof(Block);
  // The least buffer that holds the fixed structure: head, first block, one
  // free block with room to give, end, and the misalignment of either end.
  static constexpr std::size_t kMinBufferSize = 4 * kHeaderSize + 3 * kGranule;
  // Requests up to this alignment may be served from a thread's kept blocks.
  static constexpr std::size_t kCachedAlign = 16;

  // A null or too small buffer gives a pool that refuses every request.
  BufferPool(void* memory, std::size_t size, std::recursive_mutex* lock, const char* name);

  const char* getClassName() const override { return kClassName; }

  std::size_t getUsedBytes() const;
  std::size_t getFreeBytes() const;
  std::size_t getTotalBytes() const;
  // Prints the header at `header` (a caller's block has its header kHeaderSize below it).
  static void dumpBlock(const void* header);

  // The pool (after an optional lock) at the start of `buffer`, its memory the rest.
  static BufferPool* createInPlace(void* buffer, std::size_t size, bool locked, const char* name);
  static void destroyInPlace(BufferPool* pool);

  std::recursive_mutex* lock() const { return lock_; }

 protected:
  ~BufferPool() override;

  void* doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void* doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void doFree(void* block, CodeAddress addr, std::uint32_t kind) override;

 private:
  friend class BufferPoolCache;

  [[gnu::noinline]] void* allocateSlow(std::size_t size, std::size_t align);
  [[gnu::noinline]] void freeSlow(void* block);
  void* allocateLocked(std::size_t size, std::size_t align);
  void freeLocked(void* block);
  bool resizeInPlace(void* block, std::size_t size, std::size_t align);
  // A block for a thread's cache: its class's size is taken, so that it can
  // serve the whole class later.
  void* allocateForCache(int c, std::size_t size, std::size_t align);
  bool keepForReuse(void* block);
  [[gnu::noinline]] bool keepInNewCache(void* block, int bin);
  [[gnu::noinline]] bool keepInFullCache(BufferPoolCache& cache, void* block, int bin);
  // Gives every block of `cache` back to the chain, under the lock.
  void returnCache(BufferPoolCache& cache);
  void returnCacheLocked(BufferPoolCache& cache);
  std::size_t cacheLimit() const;

  std::recursive_mutex* lock_;
  BufferPoolCache* caches_ = nullptr;
  Block* head_ = nullptr;
  Block* first_ = nullptr;
  Block* tail_ = nullptr;
};

}  // namespace mem::pools
