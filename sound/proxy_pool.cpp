/*
 * Passes memory requests on to the wrapped host pool; only a failed allocation does more, giving
 * back cached nodes and then idle instances before one last try.
 */
#include "sound/proxy_pool.h"

#include <atomic>

#include "sound/pool_allocator.h"

namespace sound {

namespace {

std::atomic<IdleReleaseHook> gIdleRelease{nullptr};

}  // namespace

void setIdleReleaseHook(IdleReleaseHook hook) { gIdleRelease.store(hook, std::memory_order_release); }

ProxyPool::ProxyPool(const mem::PoolRef& host) : WrappingPool(host, kClassName, kPoolName) {}

void* ProxyPool::doAllocate(std::size_t size, std::size_t align, mem::CodeAddress addr, std::uint32_t kind) {
  mem::Pool* host = getWrappedPool().get();
  if (void* block = host->allocate(size, align, addr, kind)) return block;
  purgePoolAllocators();
  // The hook is read once into a local, so clearing it on another thread cannot turn the call into
  // one through null.
  if (IdleReleaseHook hook = gIdleRelease.load(std::memory_order_acquire)) hook();
  return host->allocate(size, align, addr, kind);
}

void* ProxyPool::doReallocate(void* block, std::size_t size, std::size_t align, mem::CodeAddress addr,
                              std::uint32_t kind) {
  // No purge or retry here: the host's answer goes straight back.
  return getWrappedPool()->reallocate(block, size, align, addr, kind);
}

void ProxyPool::doFree(void* block, mem::CodeAddress addr, std::uint32_t kind) {
  getWrappedPool()->free(block, addr, kind);
}

}  // namespace sound
