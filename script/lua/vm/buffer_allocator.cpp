/*
 * Serves Lua's memory requests from a small-object pool over a buffer pool of fixed size. One
 * global allocator holds both; allocFunction, given to Lua when a state is made, forwards to its
 * realloc. The allocator must exist before the state and outlive it, since the state's blocks lie
 * in the pool.
 */
#include "script/lua/vm/buffer_allocator.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/mem/allocation.h"
#include "core/mem/block_kind.h"
#include "core/mem/ext/loki/small_obj_pool.h"
#include "core/mem/pool_factory.h"
#include "core/mem/pool_resources_holder.h"
#include "core/mem/pools/buffer_pool.h"

namespace lua::vm {

namespace {

using mem::ext::loki::SmallObjPool;
using Holder = mem::detail::PRH_SingleAllocationFromHostPool;

// The pool's size rounded up to the holder's alignment: a size of 100 with an alignment of 8 gives
// (100 + 7) / 8 * 8 = 104.
constexpr std::size_t kHolderOffset = (sizeof(SmallObjPool) + alignof(Holder) - 1) / alignof(Holder) * alignof(Holder);

BufferAllocator* gAllocator = nullptr;

// The small-object pool and the holder that gives its block back live in one
// block of the default pool.
SmallObjPool* makeSmallObjPool(const mem::PoolRef& pages) {
  const mem::PoolRef& host = mem::getSystemDefaultPool();
  void* block = host->allocate(kHolderOffset + sizeof(Holder), BufferAllocator::kAlignment, mem::ownCodeAddress(),
                               mem::kKindRaw);
  if (!block) return nullptr;
  auto* pool = new (block) SmallObjPool(pages, BufferAllocator::kPageSize, BufferAllocator::kMaxObjectSize,
                                        BufferAllocator::kAlignment);
  // The holder gets the start of the block, not its own address, since that is what the host pool
  // handed out.
  pool->setResourcesHolder(new (static_cast<char*>(block) + kHolderOffset) Holder(block, host, mem::kKindRaw));
  return pool;
}

}  // namespace

BufferAllocator::BufferAllocator(std::size_t size) {
  mem::PoolRef pages = mem::createBufferPool(kBufferPoolName, size, mem::getSystemDefaultPool(), true);
  // On this return small_ stays null, which is how valid() tells the failure.
  if (!pages) return;
  small_ = makeSmallObjPool(pages);
  pool_.reset(small_);
}

void* BufferAllocator::realloc(void* block, std::size_t oldSize, std::size_t newSize) {
  mem::CodeAddress addr = mem::ownCodeAddress();
  // A request from 0 to 0 bytes allocates nothing and gives null.
  if (!block || oldSize == 0)
    return newSize ? small_->allocate(newSize, kAlignment, addr, mem::kKindRaw) : nullptr;
  if (newSize == 0) {
    small_->freeSized(block, oldSize);
    return nullptr;
  }
  // Every resize moves the block, so old and new exist together for a moment: growing from 600 to
  // 1200 bytes needs the 1200 while the 600 are still taken.
  void* fresh = small_->allocate(newSize, kAlignment, addr, mem::kKindRaw);
  // Lua takes a failed shrink for a broken allocator: keep the block instead.
  if (!fresh) return newSize <= oldSize ? block : nullptr;
  // Only the bytes both blocks have are copied: 40 when growing from 40 to 64, and 40 when
  // shrinking from 64 to 40.
  std::memcpy(fresh, block, std::min(oldSize, newSize));
  small_->freeSized(block, oldSize);
  return fresh;
}

std::size_t BufferAllocator::usedBytes() const {
  mem::pools::BufferPool* pages = mem::Pool::findBaseBufferPool(pool_.get());
  return pages ? pages->getUsedBytes() : 0;
}

void BufferAllocator::trim() {
  if (small_) small_->trimExcessMemory();
}

bool createBufferAllocator(std::size_t size) {
  if (gAllocator) return false;
  auto* a = new (std::nothrow) BufferAllocator(size);
  if (!a) return false;
  // An allocator without its pool is deleted here, so the global one can be used without asking
  // valid() again.
  if (!a->valid()) {
    delete a;
    return false;
  }
  gAllocator = a;
  return true;
}

void destroyBufferAllocator() {
  delete gAllocator;
  gAllocator = nullptr;
}

BufferAllocator* getAllocator() { return gAllocator; }

void* allocFunction(void*, void* block, std::size_t oldSize, std::size_t newSize) {
  // The pool outlives every state: lua::system shuts the state down first.
  return gAllocator ? gAllocator->realloc(block, oldSize, newSize) : nullptr;
}

}  // namespace lua::vm
