#include "core/mem/ext/loki/small_obj_pool.h"

#include <bit>
#include <new>
#include <utility>

#include "core/mem/address_poisoning.h"
#include "core/mem/allocation.h"

namespace mem::ext::loki {

const char SmallObjPool::kClassName[] = "mem::ext::loki::SmallObjPool";

namespace {

constexpr std::size_t kChunkAlign = 16;
constexpr std::size_t kMinBlocks = 8;
constexpr std::size_t kMaxBlocks = 255;

// Chunks up to this size find a block's index with a multiplication instead
// of a division.
constexpr std::size_t kInverseLimit = std::size_t{1} << 24;

std::uint64_t inverseOf(std::size_t blockSize) { return (std::uint64_t{1} << 32) / blockSize + 1; }

// Exact for offsets that are multiples of the block size below kInverseLimit:
// the multiplier overshoots 2^32 / blockSize by at most one, so the product
// overshoots index * 2^32 by at most the offset, below 2^32.
std::size_t blockIndex(std::size_t offset, std::size_t blockSize, std::uint64_t inverse) {
  return inverse ? static_cast<std::size_t>((offset * inverse) >> 32) : offset / blockSize;
}

// A run of `blocks` equal blocks from one allocation of the parent pool. The
// first byte of every free block holds the index of the next free block.
struct Chunk {
  std::uint8_t* data = nullptr;
  std::uint8_t firstFree = 0;
  std::uint8_t freeBlocks = 0;
  PoolRef pool;

  MEM_NO_ADDRESS_CHECKS bool init(std::size_t blockSize, std::uint8_t blocks, const PoolRef& parent) {
    pool = parent;
    data = static_cast<std::uint8_t*>(pool->allocate(blockSize * blocks, kChunkAlign, ownCodeAddress(), kKindRaw));
    if (!data) {
      pool.reset();
      return false;
    }
    firstFree = 0;
    freeBlocks = blocks;
    for (std::size_t i = 0; i < blocks; ++i) data[i * blockSize] = static_cast<std::uint8_t>(i + 1);
    detail::poison(data, blockSize * blocks);
    return true;
  }

  MEM_NO_ADDRESS_CHECKS void* allocate(std::size_t blockSize) {
    if (!freeBlocks) return nullptr;
    std::uint8_t* p = data + firstFree * blockSize;
    firstFree = *p;
    --freeBlocks;
    return p;
  }

  // `inverse` is blockIndex's multiplier for this block size.
  MEM_NO_ADDRESS_CHECKS void deallocate(void* block, std::size_t blockSize, std::uint64_t inverse) {
    auto* p = static_cast<std::uint8_t*>(block);
    detail::poison(p, blockSize);
    *p = firstFree;
    firstFree = static_cast<std::uint8_t>(blockIndex(static_cast<std::size_t>(p - data), blockSize, inverse));
    ++freeBlocks;
  }

  void release(std::size_t blockSize, std::uint8_t blocks) {
    detail::unpoison(data, blockSize * blocks);
    pool->free(data, ownCodeAddress(), kKindRaw);
    data = nullptr;
    pool.reset();
  }

  bool holds(const void* p, std::size_t chunkBytes) const {
    auto a = reinterpret_cast<std::uintptr_t>(p);
    auto d = reinterpret_cast<std::uintptr_t>(data);
    return a >= d && a < d + chunkBytes;
  }
};

// One size class. The chunk list's storage comes from the system default pool.
class FixedAllocator {
 public:
  FixedAllocator() = default;
  FixedAllocator(const FixedAllocator&) = delete;
  FixedAllocator& operator=(const FixedAllocator&) = delete;
  ~FixedAllocator();

  void init(std::size_t blockSize, std::size_t chunkSize, const PoolRef& parent);

  // The common case inline: the chunk in use has a free block.
  void* allocate() {
    Chunk* c = alloc_;
    if (c && c->freeBlocks && c != empty_) [[likely]]
      return c->allocate(blockSize_);
    return allocateElsewhere();
  }

  // Frees a block of this class, searching around the last chunk freed into.
  void deallocate(void* p) {
    Chunk* c = dealloc_;
    if (!c || !c->holds(p, chunkBytes_)) [[unlikely]] {
      c = findNear(p);
      if (!c) return;
    }
    deallocateIn(c, p);
  }

  void deallocateIn(Chunk* c, void* p) {
    dealloc_ = c;
    c->deallocate(p, blockSize_, inverse_);
    if (c->freeBlocks == blocks_) [[unlikely]]
      keepEmpty();
  }

  Chunk* findAnywhere(const void* p);
  bool releaseEmptyChunk();
  bool shrinkList();

 private:
  Chunk* last() { return items_ + count_ - 1; }
  bool resizeList(std::uint32_t capacity);
  bool makeNewChunk();
  [[gnu::noinline]] void* allocateElsewhere();
  // dealloc_ has just become completely free.
  [[gnu::noinline]] void keepEmpty();
  Chunk* findNear(const void* p);

  // What every allocate and free reads comes first, within one cache line.
  Chunk* alloc_ = nullptr;
  Chunk* dealloc_ = nullptr;
  Chunk* empty_ = nullptr;
  std::size_t blockSize_ = 0;
  std::uint64_t inverse_ = 0;  // 0: chunks too large, divide
  std::size_t chunkBytes_ = 0;
  std::uint8_t blocks_ = 0;
  Chunk* items_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  PoolRef parent_;
};

void FixedAllocator::init(std::size_t blockSize, std::size_t chunkSize, const PoolRef& parent) {
  blockSize_ = blockSize;
  std::size_t blocks = chunkSize / blockSize;
  if (blocks < kMinBlocks) blocks = kMinBlocks;
  if (blocks > kMaxBlocks) blocks = kMaxBlocks;
  blocks_ = static_cast<std::uint8_t>(blocks);
  chunkBytes_ = blockSize * blocks;
  inverse_ = blockSize * blocks < kInverseLimit ? inverseOf(blockSize) : 0;
  parent_ = parent;
}

FixedAllocator::~FixedAllocator() {
  for (std::uint32_t i = 0; i < count_; ++i) {
    items_[i].release(blockSize_, blocks_);
    items_[i].~Chunk();
  }
  count_ = 0;
  resizeList(0);
}

// Moves the chunks into storage of `capacity` chunks; the chunk pointers follow.
bool FixedAllocator::resizeList(std::uint32_t capacity) {
  Chunk* items = nullptr;
  if (capacity) {
    items = static_cast<Chunk*>(
        systemDefaultPool()->allocate(capacity * sizeof(Chunk), alignof(Chunk), ownCodeAddress(), kKindRaw));
    if (!items) return false;
  }
  // With no storage left no chunk is either (null plus an offset is undefined).
  auto moved = [&](Chunk* c) { return c && items ? items + (c - items_) : nullptr; };
  for (std::uint32_t i = 0; i < count_; ++i) {
    new (items + i) Chunk(std::move(items_[i]));
    items_[i].~Chunk();
  }
  alloc_ = moved(alloc_);
  dealloc_ = moved(dealloc_);
  empty_ = moved(empty_);
  if (items_) systemDefaultPool()->free(items_, ownCodeAddress(), kKindRaw);
  items_ = items;
  capacity_ = capacity;
  return true;
}

bool FixedAllocator::makeNewChunk() {
  if (count_ == capacity_ && !resizeList(count_ ? 2 * count_ : 8)) return false;
  Chunk* c = new (items_ + count_) Chunk;
  if (!c->init(blockSize_, blocks_, parent_)) {
    c->~Chunk();
    return false;
  }
  ++count_;
  alloc_ = last();
  dealloc_ = items_;
  return true;
}

void* FixedAllocator::allocateElsewhere() {
  if (!alloc_ || alloc_->freeBlocks == 0) {
    if (empty_) {
      alloc_ = empty_;
      empty_ = nullptr;
    } else {
      alloc_ = nullptr;
      for (std::uint32_t i = 0; i < count_ && !alloc_; ++i)
        if (items_[i].freeBlocks) alloc_ = items_ + i;
      if (!alloc_ && !makeNewChunk()) return nullptr;
    }
  } else if (alloc_ == empty_) {
    empty_ = nullptr;
  }
  return alloc_->allocate(blockSize_);
}

// The last chunk freed into, the one after it, then one further down and one
// further up in turn: consecutive frees tend to hit neighbouring chunks.
Chunk* FixedAllocator::findNear(const void* p) {
  if (!count_ || !dealloc_) return nullptr;
  std::size_t bytes = chunkBytes_;
  Chunk* lo = dealloc_;
  Chunk* hi = dealloc_ + 1;
  Chunk* end = items_ + count_;
  if (hi == end) hi = nullptr;
  while (lo || hi) {
    if (lo) {
      if (lo->holds(p, bytes)) return lo;
      lo = lo == items_ ? nullptr : lo - 1;
    }
    if (hi) {
      if (hi->holds(p, bytes)) return hi;
      if (++hi == end) hi = nullptr;
    }
  }
  return nullptr;
}

Chunk* FixedAllocator::findAnywhere(const void* p) {
  std::size_t bytes = chunkBytes_;
  for (std::uint32_t i = 0; i < count_; ++i)
    if (items_[i].holds(p, bytes)) return items_ + i;
  return nullptr;
}

void FixedAllocator::keepEmpty() {
  if (empty_) {
    // Two completely free chunks: the last of the list goes back.
    Chunk* tail = last();
    if (tail == dealloc_)
      dealloc_ = empty_;
    else if (tail != empty_)
      std::swap(*empty_, *tail);
    tail->release(blockSize_, blocks_);
    tail->~Chunk();
    --count_;
    if (!alloc_ || alloc_ == tail || alloc_->freeBlocks == 0) alloc_ = dealloc_;
  }
  empty_ = dealloc_;
}

bool FixedAllocator::releaseEmptyChunk() {
  if (!empty_) return false;
  Chunk* tail = last();
  // Pointers to the free chunk lose their chunk; pointers to the tail follow its contents.
  bool allocLost = alloc_ == empty_;
  bool deallocLost = dealloc_ == empty_;
  if (tail != empty_) {
    std::swap(*empty_, *tail);
    if (alloc_ == tail) alloc_ = empty_;
    if (dealloc_ == tail) dealloc_ = empty_;
  }
  tail->release(blockSize_, blocks_);
  tail->~Chunk();
  --count_;
  empty_ = nullptr;
  if (!count_) {
    alloc_ = nullptr;
    dealloc_ = nullptr;
    return true;
  }
  if (deallocLost) dealloc_ = items_;
  if (allocLost) alloc_ = last();
  return true;
}

bool FixedAllocator::shrinkList() {
  if (capacity_ <= count_ || !resizeList(count_)) return false;
  alloc_ = count_ ? last() : nullptr;
  dealloc_ = count_ ? items_ : nullptr;
  return true;
}

}  // namespace

class SmallObjPool::Allocator {
 public:
  Allocator(const PoolRef& parent, std::size_t maxObjectSize, std::size_t alignment)
      : maxSize_(maxObjectSize),
        align_(alignment),
        alignShift_(std::has_single_bit(alignment) ? std::countr_zero(alignment) : -1),
        count_((maxObjectSize + alignment - 1) / alignment),
        parent_(parent) {}
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;
  ~Allocator() { deleteArrayFromPool(classes_, parent_, ownCodeAddress()); }

  bool build(std::size_t chunkSize) {
    classes_ = new (MEM_NEW_IN(parent_)) FixedAllocator[count_];
    if (!classes_) return false;
    for (std::size_t i = 0; i < count_; ++i) classes_[i].init((i + 1) * align_, chunkSize, parent_);
    return true;
  }

  void* allocate(std::size_t size) {
    if (size > maxSize_) return parent_->allocate(size, kChunkAlign, ownCodeAddress(), kKindArray);
    if (!size) size = 1;
    FixedAllocator& c = classes_[classOf(size)];
    void* p = c.allocate();
    if (!p && trim()) p = c.allocate();
    if (p) detail::unpoison(p, size);
    return p;
  }

  void free(void* p, std::size_t size) {
    if (!p) return;
    if (size > maxSize_) {
      parent_->free(p, ownCodeAddress(), kKindArray);
      return;
    }
    classes_[classOf(size ? size : 1)].deallocate(p);
  }

  void free(void* p) {
    if (!p) return;
    for (std::size_t i = 0; i < count_; ++i) {
      if (Chunk* c = classes_[i].findAnywhere(p)) {
        classes_[i].deallocateIn(c, p);
        return;
      }
    }
    parent_->free(p, ownCodeAddress(), kKindArray);
  }

  bool trim() {
    bool done = false;
    for (std::size_t i = 0; i < count_; ++i) done |= classes_[i].releaseEmptyChunk();
    for (std::size_t i = 0; i < count_; ++i) done |= classes_[i].shrinkList();
    return done;
  }

 private:
  // Alignments are powers of two but for odd callers: a shift, else a division.
  std::size_t classOf(std::size_t size) const {
    return (alignShift_ >= 0 ? (size + align_ - 1) >> alignShift_ : (size + align_ - 1) / align_) - 1;
  }

  std::size_t maxSize_;
  std::size_t align_;
  int alignShift_;
  std::size_t count_;
  FixedAllocator* classes_ = nullptr;
  PoolRef parent_;
};

SmallObjPool::SmallObjPool(const PoolRef& wrapped, std::size_t chunkSize, std::size_t maxObjectSize,
                           std::size_t alignment)
    : WrappingPool(wrapped, kClassName, kPoolName), allocator_(nullptr) {
  if (!wrapped || !maxObjectSize || !alignment) return;
  auto* a = new (std::nothrow) Allocator(wrapped, maxObjectSize, alignment);
  if (a && !a->build(chunkSize)) {
    deleteFromPool(a, getSystemDefaultPool(), ownCodeAddress());
    a = nullptr;
  }
  allocator_ = a;
}

SmallObjPool::~SmallObjPool() { deleteFromPool(allocator_, getSystemDefaultPool(), ownCodeAddress()); }

void* SmallObjPool::doAllocate(std::size_t size, std::size_t, CodeAddress, std::uint32_t) {
  return allocator_ ? allocator_->allocate(size) : nullptr;
}

void SmallObjPool::doFree(void* block, CodeAddress, std::uint32_t) {
  if (allocator_) allocator_->free(block);
}

void SmallObjPool::freeSized(void* block, std::size_t size) {
  if (allocator_) allocator_->free(block, size);
}

bool SmallObjPool::trimExcessMemory() { return allocator_ && allocator_->trim(); }

}  // namespace mem::ext::loki
