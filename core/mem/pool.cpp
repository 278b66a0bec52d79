/*
 * Holds the shared part of all pools: identity, the counted end of life, reallocation rules and
 * walks along a chain of wrappers. A pool starts with count 0 and is destroyed by the release that
 * takes the count from 1 to 0. Its resources holder is released after that, since the holder may
 * own the memory the pool stands in.
 */
#include "core/mem/pool.h"

#include <cstring>

#include "core/mem/pool_resources_holder.h"
#include "core/mem/pools/buffer_pool.h"
#include "core/mem/pools/debug_pool.h"

namespace mem {

namespace {
// Relaxed order is enough, as the ids only have to differ.
std::atomic<std::uint32_t> gNextPoolId{1};
}

CodeAddress ownCodeAddress() { return MEM_CALLER_ADDRESS(); }

Pool::Pool(const char* name) : id_(gNextPoolId.fetch_add(1, std::memory_order_relaxed)) {
  name_[0] = '\0';
  if (name) {
    std::size_t n = strnlen(name, kPoolNameCapacity - 1);
    std::memcpy(name_, name, n);
    name_[n] = '\0';
  }
}

Pool::~Pool() {
  if (holder_) holder_->release();
}

void Pool::setResourcesHolder(detail::PoolResourcesHolder* holder) {
  holder_ = holder;
  if (holder_) holder_->addRef();
}

void Pool::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The holder may free the memory this pool lives in, so it goes only once
  // the destructors are done with it.
  detail::PoolResourcesHolder* holder = holder_;
  // Cleared so that ~Pool does not release the holder a second time.
  holder_ = nullptr;
  destroy(0);
  if (holder) holder->release();
}

void Pool::destroy(std::uint32_t flags) {
  if (flags & 1)
    delete this;
  else
    this->~Pool();
}

void* Pool::reallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) {
  if (!block) return allocate(size, align, addr, kind);
  if (size == 0) {
    doFree(block, addr, kind);
    return nullptr;
  }
  // The request fails but the old block stays allocated and still belongs to the caller.
  if (size > kMaxRequest) return nullptr;
  return doReallocate(block, size, align, addr, kind);
}

bool Pool::isDebugPoolInChain(const PoolRef& pool) {
  for (Pool* p = pool.get(); p;) {
    // Compares addresses, not text: a match needs DebugPool's own array.
    if (p->getClassName() == pools::DebugPool::kClassName) return true;
    pools::WrappingPool* w = p->asWrappingPool();
    p = w ? w->getWrappedPool().get() : nullptr;
  }
  return false;
}

pools::BufferPool* Pool::findBaseBufferPool(Pool* pool) {
  if (!pool) return nullptr;
  while (pools::WrappingPool* w = pool->asWrappingPool()) {
    pool = w->getWrappedPool().get();
    if (!pool) return nullptr;
  }
  if (std::strcmp(pool->getClassName(), pools::BufferPool::kClassName) != 0) return nullptr;
  return static_cast<pools::BufferPool*>(pool);
}

const PoolRef& PoolRef::null() {
  static const PoolRef kNull;
  return kNull;
}

namespace detail {

// Pools placed in one block share a holder, so the last of them to go triggers the release.
void PoolResourcesHolder::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) releaseResources();
}

void PRH_CriticalSectionPtr::releaseResources() { lock_->~recursive_mutex(); }

void PRH_SingleAllocationFromHostPool::releaseResources() {
  // The host must outlive the free even when our reference is its last one.
  PoolRef host = host_;
  // The factories place this holder inside the block being freed, so its own reference must go
  // before the memory does.
  host_.reset();
  host.get()->free(block_, MEM_CALLER_ADDRESS(), kind_);
}

void PRH_SingleAllocationFromHostPool_CriticalSectionPtr::releaseResources() {
  // The lock stands in the same block and must end before that is freed.
  lock_->~recursive_mutex();
  PRH_SingleAllocationFromHostPool::releaseResources();
}

}  // namespace detail
}  // namespace mem
