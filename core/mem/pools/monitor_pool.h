#pragma once

#include "core/mem/pools/wrapping_pool.h"

namespace mem::pools {

// Reports every request to the profiling stream. Bit 7 of the kind marks what
// a monitor has already reported, so stacked monitors report a request once.
class MonitorPool final : public WrappingPool {
 public:
  static const char kClassName[];

  MonitorPool(const PoolRef& wrapped, const char* name);
  const char* getClassName() const override { return kClassName; }

 protected:
  void* doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void* doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void doFree(void* block, CodeAddress addr, std::uint32_t kind) override;
};

}  // namespace mem::pools
