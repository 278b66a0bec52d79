#pragma once

#include <cstddef>

#include "core/mem/pools/wrapping_pool.h"

namespace mem::ext::loki {

// The script interpreter's allocator: blocks up to a maximum size come from
// size classes of fixed-size chunks (at most 255 blocks, the free list kept in
// the free blocks' first bytes); chunks and larger blocks come from the
// wrapped pool. One completely free chunk per class stays in reserve.
// Not locked: one thread uses it.
class SmallObjPool final : public pools::WrappingPool {
 public:
  static const char kClassName[];
  static constexpr char kPoolName[] = "lua-loki-SmallObjPool";

  SmallObjPool(const PoolRef& wrapped, std::size_t chunkSize, std::size_t maxObjectSize, std::size_t alignment);

  const char* getClassName() const override { return kClassName; }

  // The caller knows the block's size: the owning chunk is found by a search
  // around the last one freed into instead of through every chunk.
  virtual void freeSized(void* block, std::size_t size);

  // Gives back every class's reserve chunk and spare list capacity; true when
  // anything was given back.
  bool trimExcessMemory();

  class Allocator;

 protected:
  ~SmallObjPool() override;

  void* doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  // Never in place: the caller allocates, copies and frees.
  void* doReallocate(void*, std::size_t, std::size_t, CodeAddress, std::uint32_t) override { return nullptr; }
  void doFree(void* block, CodeAddress addr, std::uint32_t kind) override;

 private:
  Allocator* allocator_;
};

}  // namespace mem::ext::loki
