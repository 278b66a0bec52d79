#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/mem/allocation.h"

namespace mem {

namespace {

// Forwards to the C library so the sanitizers, valgrind and heaptrack see every block.
class SystemMallocPool final : public Pool {
 public:
  SystemMallocPool() : Pool("sys-veldefault") {}
  const char* getClassName() const override { return "mem::pools::SystemMallocPool"; }

 protected:
  // glibc's malloc keeps a size word before each block.
  static constexpr std::size_t kOverhead = sizeof(std::size_t);
  static constexpr std::size_t kMallocAlign = alignof(std::max_align_t);

  void* doAllocate(std::size_t size, std::size_t align, CodeAddress, std::uint32_t) override {
    if (size > kMaxRequest - kOverhead) return nullptr;
    if (align <= kMallocAlign) return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, align, size) == 0 ? p : nullptr;
  }

  void* doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override {
    if (size > kMaxRequest - kOverhead) return nullptr;
    if (align <= kMallocAlign) return std::realloc(block, size);
    void* p = doAllocate(size, align, addr, kind);
    if (!p) return nullptr;
    std::size_t old = malloc_usable_size(block);
    std::memcpy(p, block, old < size ? old : size);
    std::free(block);
    return p;
  }

  void doFree(void* block, CodeAddress, std::uint32_t) override { std::free(block); }
};

}  // namespace

Pool* systemDefaultPool() {
  // Placed in static storage with no destructor: frees may come after exit handlers.
  alignas(SystemMallocPool) static unsigned char storage[sizeof(SystemMallocPool)];
  static Pool* const pool = [] {
    Pool* p = new (storage) SystemMallocPool();
    p->addRef();  // the process's own reference, never released
    return p;
  }();
  return pool;
}

PoolRef getSystemDefaultPool() { return PoolRef(systemDefaultPool()); }

}  // namespace mem
