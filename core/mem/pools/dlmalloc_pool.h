#pragma once

#include "core/mem/pool.h"

namespace mem::pools {

// The growable general allocator beneath the system default pool: the C
// library's allocator, which grows on demand, aligns, reallocates, knows its
// blocks' usable sizes and locks itself. Its blocks are real malloc blocks, so
// the sanitizers and heap tools see every one of them.
class DLMallocPool final : public Pool {
 public:
  static const char kClassName[];
  // What the C library's allocator aligns every block to.
  static constexpr std::size_t kNaturalAlign = alignof(std::max_align_t);

  explicit DLMallocPool(const char* name);
  const char* getClassName() const override { return kClassName; }

 protected:
  ~DLMallocPool() override;

  void* doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void* doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void doFree(void* block, CodeAddress addr, std::uint32_t kind) override;
};

}  // namespace mem::pools
