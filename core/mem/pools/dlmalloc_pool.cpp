#include "core/mem/pools/dlmalloc_pool.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "core/qo/events.h"

namespace mem::pools {

const char DLMallocPool::kClassName[] = "mem::pools::DLMallocPool";

namespace {
// The allocator keeps a size word before each block.
constexpr std::size_t kOverhead = sizeof(std::size_t);
// Blocks from this size on get mappings of their own, which go back whole when
// freed. glibc would raise the bound to the largest such block freed so far;
// after the loader's big buffers had gone, the next ones came from the heap
// and left resident holes in it.
constexpr int kOwnMappingFrom = 128 * 1024;
}  // namespace

DLMallocPool::DLMallocPool(const char* name) : Pool(name) {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  qo::events::dlmallocPoolCreated(id(), this->name());
}

DLMallocPool::~DLMallocPool() { qo::events::poolDestroyed(id()); }

void* DLMallocPool::doAllocate(std::size_t size, std::size_t align, CodeAddress, std::uint32_t) {
  if (size > kMaxRequest - kOverhead) return nullptr;
  if (align <= kNaturalAlign) return std::malloc(size);
  void* p = nullptr;
  return posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

void* DLMallocPool::doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr,
                                 std::uint32_t kind) {
  if (size > kMaxRequest - kOverhead) return nullptr;
  if (align <= kNaturalAlign) return std::realloc(block, size);
  void* p = doAllocate(size, align, addr, kind);
  if (!p) return nullptr;
  std::size_t old = malloc_usable_size(block);
  std::memcpy(p, block, old < size ? old : size);
  std::free(block);
  return p;
}

void DLMallocPool::doFree(void* block, CodeAddress, std::uint32_t) { std::free(block); }

}  // namespace mem::pools
