#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "datamng/allocator_map.h"

namespace game {

// The allocator map of the scene files loaded beside a level (the loading
// screen's own): every kind of block from the system's default map.
class LoadingAllocatorMap final : public cstl::Singleton<LoadingAllocatorMap>, public datamng::IAllocatorMap {
 public:
  mem::PoolRef getPool(std::uint32_t kind) override;
};

}  // namespace game
