#include <atomic>
#include <new>

#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"
#include "core/mem/pools/dlmalloc_pool.h"
#include "core/vel/process_arguments.h"

namespace mem {

namespace {

constexpr char kDefaultPoolName[] = "sys-veldefault";

std::atomic<Pool*> gDefault{nullptr};
std::atomic<bool> gReleased{false};

// The C library's allocator beneath, wrapped as the memory options ask. The
// pool lives in static storage and is never destroyed: the C++ runtime and
// libraries allocate before our static objects exist and free after they are gone.
Pool* buildDefaultPool() {
  alignas(pools::DLMallocPool) static unsigned char storage[sizeof(pools::DLMallocPool)];
  PoolRef base(new (storage) pools::DLMallocPool(kDefaultPoolName));
  PoolRef outer = detail::wrapPoolFromHost(kDefaultPoolName, base, base, vel::getArg);
  if (!outer) outer = base;
  Pool* pool = outer.get();
  pool->addRef();  // the global default reference
  return pool;
}

}  // namespace

Pool* systemDefaultPool() {
  if (Pool* p = gDefault.load(std::memory_order_acquire)) return p;
  static Pool* const built = buildDefaultPool();
  gDefault.store(built, std::memory_order_release);
  return built;
}

PoolRef getSystemDefaultPool() { return PoolRef(systemDefaultPool()); }

void createSystemDefaultPool() { systemDefaultPool(); }

void releaseSystemDefaultPool() {
  if (gReleased.exchange(true)) return;
  detail::reportExitLeaks(systemDefaultPool());
}

}  // namespace mem
