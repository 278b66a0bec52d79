#pragma once

#include <cstddef>

#include "core/mem/pool.h"

namespace game {

// The pool controllers and cameras live in, made on first use.
const mem::PoolRef& vehiclesPool();

// Class operators that place an object in the vehicles' pool, 16-aligned;
// a failed allocation gives null.
struct VehiclesPoolObject {
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

}  // namespace game
