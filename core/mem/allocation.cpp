/*
 * Routes allocations to a chosen pool and steers deleted blocks back to the right one. The
 * allocating functions pass size, alignment, address and block kind to the pool. On the way back,
 * deallocate frees directly when the thread has no capture scope open; otherwise it parks the
 * block there until releaseTo names the pool that really owns it.
 */
#include "core/mem/allocation.h"

#include <atomic>

namespace mem {

namespace {

thread_local DeleteCaptureScope* tCurrentScope = nullptr;

// A pool's free may itself delete objects (its bookkeeping); those are plain
// default-pool deletes and must not be parked in the scope that is handing
// its block on, or they would be lost when the scope closes.
void freeUncaptured(Pool* pool, void* block, CodeAddress addr, std::uint32_t kind) {
  DeleteCaptureScope* saved = tCurrentScope;
  tCurrentScope = nullptr;
  pool->free(block, addr, kind);
  tCurrentScope = saved;
}

}  // namespace

DeleteCaptureScope::DeleteCaptureScope() : enclosing_(tCurrentScope) {
  // A block parked in the enclosing scope belongs to an object whose delete
  // is done: hand it on now so this scope starts clean.
  if (enclosing_ && enclosing_->parkedPool_) enclosing_->freeParked();
  tCurrentScope = this;
}

// A block still parked here is not freed, so releaseTo must come before the scope ends.
DeleteCaptureScope::~DeleteCaptureScope() { tCurrentScope = enclosing_; }

void DeleteCaptureScope::freeParked() {
  Pool* pool = parkedPool_;
  void* block = parkedBlock_;
  parkedPool_ = nullptr;
  parkedBlock_ = nullptr;
  freeUncaptured(pool, block, parkedAddress_, parkedKind_);
}

// Pool and address given here replace the parked ones, while the kind recorded at the delete is
// kept. With a null pool the block is only forgotten.
void DeleteCaptureScope::releaseTo(CodeAddress addr, Pool* pool) {
  if (!parkedPool_) return;
  parkedPool_ = nullptr;
  void* block = parkedBlock_;
  parkedBlock_ = nullptr;
  if (pool) freeUncaptured(pool, block, addr, parkedKind_);
}

void DeleteCaptureScope::releaseTo(CodeAddress addr, const PoolRef& pool) { releaseTo(addr, pool.get()); }

void deallocate(void* block, Pool* pool, CodeAddress addr, std::uint32_t kind) {
  DeleteCaptureScope* scope = tCurrentScope;
  if (!scope) {
    if (block) pool->free(block, addr, kind);
    return;
  }
  if (!block) return;
  // Only the newest block stays parked, because a delete expression runs the destructor first and
  // frees the object's own storage last. If the destructor deletes a buffer, that buffer goes to
  // its own pool here, and releaseTo redirects just the object.
  if (scope->parkedPool_) scope->freeParked();
  scope->parkedBlock_ = block;
  scope->parkedAddress_ = addr;
  scope->parkedPool_ = pool;
  scope->parkedKind_ = kind;
}

void deallocate(void* block, const PoolRef& pool, CodeAddress addr, std::uint32_t kind) {
  deallocate(block, pool.get(), addr, kind);
}

void* allocate(std::size_t size, PoolTag, CodeAddress addr, const PoolRef& pool, std::size_t align) noexcept {
  return pool.get()->allocate(size, align, addr, kKindObject);
}

void* allocateArray(std::size_t size, PoolTag, CodeAddress addr, const PoolRef& pool, std::size_t align) noexcept {
  return pool.get()->allocate(size, align, addr, kKindArray);
}

void* allocateOrThrow(std::size_t size, PoolTag tag, CodeAddress addr, const PoolRef& pool, std::size_t align) {
  void* p = allocate(size, tag, addr, pool, align);
  if (!p) throw BadAllocation();
  return p;
}

void* allocateArrayOrThrow(std::size_t size, PoolTag tag, CodeAddress addr, const PoolRef& pool, std::size_t align) {
  void* p = allocateArray(size, tag, addr, pool, align);
  if (!p) throw BadAllocation();
  return p;
}

}  // namespace mem

void* operator new(std::size_t size, mem::PoolTag tag, mem::CodeAddress addr, const mem::PoolRef& pool,
                   std::size_t align) noexcept {
  return mem::allocate(size, tag, addr, pool, align);
}

void* operator new[](std::size_t size, mem::PoolTag tag, mem::CodeAddress addr, const mem::PoolRef& pool,
                     std::size_t align) noexcept {
  return mem::allocateArray(size, tag, addr, pool, align);
}

// The compiler calls this when a constructor throws after the matching placement new. It bypasses
// any open scope, as the owning pool is already known.
void operator delete(void* block, mem::PoolTag, mem::CodeAddress addr, const mem::PoolRef& pool, std::size_t) noexcept {
  pool.get()->free(block, addr, mem::kKindObject);
}

void operator delete[](void* block, mem::PoolTag, mem::CodeAddress addr, const mem::PoolRef& pool,
                       std::size_t) noexcept {
  pool.get()->free(block, addr, mem::kKindArray);
}
