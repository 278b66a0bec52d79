#pragma once

#include <cstddef>

#include "core/mem/pool.h"

namespace mem::ext::loki {
class SmallObjPool;
}

namespace lua::vm {

// The script memory: every allocation of the interpreter comes from a
// small-object pool whose pages come from one buffer pool of a fixed size, so
// scripts can never take more than that.
class BufferAllocator {
 public:
  static constexpr char kBufferPoolName[] = "lua-mem-BufferAllocator";
  static constexpr std::size_t kPageSize = 4096;
  static constexpr std::size_t kMaxObjectSize = 1024;
  static constexpr std::size_t kAlignment = 16;

  explicit BufferAllocator(std::size_t size);
  BufferAllocator(const BufferAllocator&) = delete;
  BufferAllocator& operator=(const BufferAllocator&) = delete;

  bool valid() const { return small_ != nullptr; }
  // Lua's allocation contract: a null block or old size 0 allocates, new size
  // 0 frees; a shrink never fails.
  void* realloc(void* block, std::size_t oldSize, std::size_t newSize);

  // The small-object pool (jobs of the remote operations are allocated here too).
  const mem::PoolRef& pool() const { return pool_; }
  // Bytes taken from the buffer pool (the page reserve included).
  std::size_t usedBytes() const;
  // Gives the small-object pool's reserve pages back to the buffer pool.
  void trim();

 private:
  mem::PoolRef pool_;
  mem::ext::loki::SmallObjPool* small_ = nullptr;
};

// The one script memory pool; false when it cannot be made (or one exists).
bool createBufferAllocator(std::size_t size);
void destroyBufferAllocator();
BufferAllocator* getAllocator();

// The lua_Alloc of every state: forwards to the global allocator.
void* allocFunction(void* userData, void* block, std::size_t oldSize, std::size_t newSize);

}  // namespace lua::vm
