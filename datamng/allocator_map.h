#pragma once

#include <cstdint>

#include "core/mem/pool.h"

namespace datamng {

// Chooses the pool that receives the loaded data of each kind of block.
class IAllocatorMap {
 public:
  virtual ~IAllocatorMap() = default;
  virtual mem::PoolRef getPool(std::uint32_t kind) = 0;
};

// The system's map: the default pool for every kind.
class DefaultAllocatorMap final : public IAllocatorMap {
 public:
  static DefaultAllocatorMap& instance();
  mem::PoolRef getPool(std::uint32_t kind) override;
};

}  // namespace datamng
