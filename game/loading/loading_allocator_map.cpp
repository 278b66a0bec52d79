/*
 * Forwards every pool request to the default map and keeps no pools itself.
 */
#include "game/loading/loading_allocator_map.h"

namespace game {

mem::PoolRef LoadingAllocatorMap::getPool(std::uint32_t kind) {
  return datamng::DefaultAllocatorMap::instance().getPool(kind);
}

}  // namespace game
