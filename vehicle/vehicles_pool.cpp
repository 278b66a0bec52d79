/*
 * Allocates and frees objects through one shared wrapper of the system default pool, so both
 * operators name the same pool.
 */
#include "vehicle/vehicles_pool.h"

#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "core/mem/pool_factory.h"

namespace game {

const mem::PoolRef& vehiclesPool() {
  static const mem::PoolRef pool = mem::wrapPool("game-vehicles", mem::getSystemDefaultPool());
  return pool;
}

// Because this is noexcept, a null result makes the new-expression skip the constructor and yield
// null.
void* VehiclesPoolObject::operator new(std::size_t size) noexcept {
  return mem::allocate(size, mem::kPool, mem::ownCodeAddress(), vehiclesPool(), 16);
}

void VehiclesPoolObject::operator delete(void* block) noexcept {
  if (block) mem::deallocate(block, vehiclesPool(), mem::ownCodeAddress(), mem::kKindObject);
}

}  // namespace game
