#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "core/mem/pool.h"

namespace platform::physics {

// The physics heap: one block taken from the system default pool when the kit
// is set up, with a buffer pool over it (or a debug pool around that one),
// through which every allocation of the physics library goes while the
// memory lives. An exhausted block falls back to the system default pool,
// reported once. Only one memory is installed at a time; it must outlive
// every physics object, which comes from it.
class Memory {
 public:
  // Null, reported, when the block cannot be had or another memory is installed.
  static std::unique_ptr<Memory> create(std::size_t blockSize, bool debug);
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  mem::Pool* pool() const { return pool_.get(); }
  bool isDebug() const { return debug_; }
  std::size_t blockSize() const { return size_; }
  // Blocks handed out by the physics library so far, and those of them that
  // came from the fallback pool.
  std::uint64_t allocationCount() const;
  std::uint64_t fallbackCount() const;

 private:
  Memory(void* block, std::size_t size, bool debug);

  void* block_;
  std::size_t size_;
  bool debug_;
  mem::PoolRef buffer_;
  mem::PoolRef pool_;
  alignas(16) unsigned char debugStorage_[256];
};

// The physics library's allocator: the installed memory's pool, or the
// library's default when none is installed. The layer's own objects come
// from here too (create<T> in object.h).
void* allocate(std::size_t size, std::size_t align);
void free(void* block);

}  // namespace platform::physics

namespace platform::physics {

// Standard containers in the physics memory.
template <typename T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <typename U>
  Allocator(const Allocator<U>&) {}
  T* allocate(std::size_t n) {
    void* block = physics::allocate(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { physics::free(block); }
  template <typename U>
  bool operator==(const Allocator<U>&) const { return true; }
};

}  // namespace platform::physics
