/*
 * Serves one shared map, built on the first instance() call, whose pool choice ignores the kind.
 */
#include "datamng/allocator_map.h"

#include "core/mem/allocation.h"

namespace datamng {

DefaultAllocatorMap& DefaultAllocatorMap::instance() {
  static DefaultAllocatorMap map;
  return map;
}

mem::PoolRef DefaultAllocatorMap::getPool(std::uint32_t) { return mem::getSystemDefaultPool(); }

}  // namespace datamng
