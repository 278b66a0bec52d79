#pragma once

#include <cstddef>

#include "core/mem/allocation.h"

namespace remop::detail {

// Standard allocator over a pool, for the nodes of the tables of sessions and
// end points. A pool that gives no memory throws, as the global new does.
template <typename T>
class PoolAllocator {
 public:
  using value_type = T;

  explicit PoolAllocator(const mem::PoolRef& pool) : pool_(pool) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) : pool_(other.pool()) {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    return static_cast<T*>(
        mem::allocateOrThrow(mem::arrayBytes(n, sizeof(T)), mem::kPool, mem::ownCodeAddress(), pool_, alignof(T)));
  }
  void deallocate(T* block, std::size_t) { mem::deallocate(block, pool_, mem::ownCodeAddress(), mem::kKindObject); }

  const mem::PoolRef& pool() const { return pool_; }
  template <typename U>
  bool operator==(const PoolAllocator<U>& other) const {
    return pool_ == other.pool();
  }

 private:
  mem::PoolRef pool_;
};

}  // namespace remop::detail
