#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/mem/pool.h"

namespace mem::pools {

// First fit over one buffer it does not own: an address-ordered chain of
// blocks, each behind a header, with a doubly linked ring of free blocks.
// Splits on allocation, merges both neighbours on free.
class BufferPool final : public Pool {
 public:
  // Block header. A block is busy when freePrev is null; `link` is then the end
  // of its user data, else the next block of the free ring.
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
  void* allocateLocked(std::size_t size, std::size_t align);
  void freeLocked(void* block);
  bool resizeInPlace(void* block, std::size_t size, std::size_t align);

  std::recursive_mutex* lock_;
  Block* head_ = nullptr;
  Block* first_ = nullptr;
  Block* tail_ = nullptr;
};

}  // namespace mem::pools
