#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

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
class FixedSizePool final : public Pool {
 public:
  static const char kClassName[];
  static constexpr std::size_t kGranule = alignof(void*);
  using Index = std::uint32_t;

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
  std::uint32_t freeCount() const { return freeCount_.load(std::memory_order_relaxed); }

 protected:
  ~FixedSizePool() override;

  void* doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void* doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void doFree(void* block, CodeAddress addr, std::uint32_t kind) override;

 private:
  void build(void* memory, std::size_t size);

  std::size_t blockAlign_;
  std::size_t blockSize_;
  std::uint32_t count_ = 0;
  std::uint32_t indexBits_ = 1;
  std::uint32_t indexMask_ = 1;
  std::atomic<std::uint32_t> freeCount_{0};
  std::atomic<std::uint64_t> head_{1};
  std::uint8_t* first_ = nullptr;
  Index* next_ = nullptr;
};

}  // namespace mem::pools
