/*
 * Passes each request on to the wrapped pool with the reported flag set in its kind, and records
 * an event under this pool's own id when the flag was not set on arrival. A request that gives
 * null leaves no event.
 */
#include "core/mem/pools/monitor_pool.h"

#include "core/qo/events.h"

namespace mem::pools {

const char MonitorPool::kClassName[] = "mem::pools::MonitorPool";

MonitorPool::MonitorPool(const PoolRef& wrapped, const char* name) : WrappingPool(wrapped, kClassName, name) {}

void* MonitorPool::doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) {
  void* p = getWrappedPool()->allocate(size, align, addr, kind | kKindReportedFlag);
  if (p && !(kind & kKindReportedFlag)) qo::events::blockAllocated(addr, id(), p, size);
  return p;
}

void* MonitorPool::doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr,
                                std::uint32_t kind) {
  void* p = getWrappedPool()->reallocate(block, size, align, addr, kind | kKindReportedFlag);
  if (p && !(kind & kKindReportedFlag)) qo::events::blockReallocated(addr, id(), p, size, block);
  return p;
}

void MonitorPool::doFree(void* block, CodeAddress addr, std::uint32_t kind) {
  // Recorded before the block goes back: afterwards another thread could get the same address and
  // record its allocation ahead of this free.
  if (!(kind & kKindReportedFlag)) qo::events::blockFreed(addr, id(), block);
  getWrappedPool()->free(block, addr, kind | kKindReportedFlag);
}

}  // namespace mem::pools
