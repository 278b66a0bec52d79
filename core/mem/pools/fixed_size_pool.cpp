#include "core/mem/pools/fixed_size_pool.h"

#include <atomic>
#include <bit>

#include "core/mem/address_poisoning.h"
#include "core/qo/events.h"

namespace mem::pools {

const char FixedSizePool::kClassName[] = "mem::pools::FixedSizePool2";

namespace {

inline std::uintptr_t alignUp(std::uintptr_t v, std::size_t a) { return (v + a - 1) & ~(std::uintptr_t{a} - 1); }

// Indices stay below 2^31 so that the index bits and the counter share one word comfortably.
constexpr std::uint64_t kMaxBlocks = 0x7FFFFFFFu;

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
  freeCount_.store(count_, std::memory_order_relaxed);
  if (count_) detail::poison(first_, std::size_t{count_} * blockSize_);
}

FixedSizePool::~FixedSizePool() {
  qo::events::poolDestroyed(id());
  if (count_) detail::unpoison(first_, std::size_t{count_} * blockSize_);
}

void* FixedSizePool::doAllocate(std::size_t size, std::size_t align, CodeAddress, std::uint32_t) {
  if (size > blockSize_ || align > blockAlign_) return nullptr;
  const std::uint64_t mask = indexMask_;
  std::uint64_t head = head_.load(std::memory_order_acquire);
  std::uint32_t index;
  for (;;) {
    index = static_cast<std::uint32_t>(head & mask);
    if (index == mask) return nullptr;
    // May be stale when another thread took the block meanwhile; the exchange then fails.
    std::uint64_t next = std::atomic_ref<Index>(next_[index]).load(std::memory_order_relaxed);
    std::uint64_t newHead = ((head & ~mask) + (std::uint64_t{1} << indexBits_)) | next;
    if (head_.compare_exchange_weak(head, newHead, std::memory_order_acquire, std::memory_order_acquire)) break;
  }
  freeCount_.fetch_sub(1, std::memory_order_relaxed);
  void* block = first_ + std::size_t{index} * blockSize_;
  detail::unpoison(block, size);
  return block;
}

void* FixedSizePool::doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress, std::uint32_t) {
  if (size > blockSize_ || align > blockAlign_) return nullptr;
  detail::poison(block, blockSize_);
  detail::unpoison(block, size);
  return block;
}

void FixedSizePool::doFree(void* block, CodeAddress, std::uint32_t) {
  std::uintptr_t p = reinterpret_cast<std::uintptr_t>(block);
  std::uintptr_t first = reinterpret_cast<std::uintptr_t>(first_);
  std::size_t offset = p - first;
  // Not one of ours: leave the free list alone.
  if (p < first || offset >= std::size_t{count_} * blockSize_ || offset % blockSize_) return;
  auto index = static_cast<std::uint32_t>(offset / blockSize_);
  detail::poison(block, blockSize_);
  const std::uint64_t mask = indexMask_;
  std::atomic_ref<Index> next(next_[index]);
  std::uint64_t head = head_.load(std::memory_order_relaxed);
  for (;;) {
    next.store(static_cast<Index>(head & mask), std::memory_order_relaxed);
    std::uint64_t newHead = ((head & ~mask) + (std::uint64_t{1} << indexBits_)) | index;
    if (head_.compare_exchange_weak(head, newHead, std::memory_order_release, std::memory_order_relaxed)) break;
  }
  freeCount_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace mem::pools
