#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <exception>

#include "core/mem/pool.h"

namespace mem {

// Selects the pool placement operators below.
struct PoolTag {};
inline constexpr PoolTag kPool{};

// The pool every global new and delete goes through. Built on first use and
// never destroyed: the C++ runtime and libraries allocate before our static
// objects exist and free after they are gone.
PoolRef getSystemDefaultPool();
Pool* systemDefaultPool();

// What the throwing entry points raise when a pool gives null.
class BadAllocation : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};

// Returns a block, honouring the calling thread's capture scope.
void deallocate(void* block, const PoolRef& pool, CodeAddress addr, std::uint32_t kind);
void deallocate(void* block, Pool* pool, CodeAddress addr, std::uint32_t kind);

// Open on the stack around a delete expression of an object that lives in a
// pool other than the default one: the global delete parks the block here, and
// releaseTo hands it to the object's own pool.
class DeleteCaptureScope {
 public:
  DeleteCaptureScope();
  ~DeleteCaptureScope();
  DeleteCaptureScope(const DeleteCaptureScope&) = delete;
  DeleteCaptureScope& operator=(const DeleteCaptureScope&) = delete;

  void releaseTo(CodeAddress addr, const PoolRef& pool);
  void releaseTo(CodeAddress addr, Pool* pool);

  bool hasParkedBlock() const { return parkedPool_ != nullptr; }
  void* parkedBlock() const { return parkedBlock_; }

 private:
  friend void deallocate(void*, Pool*, CodeAddress, std::uint32_t);
  void freeParked();

  void* parkedBlock_ = nullptr;
  CodeAddress parkedAddress_ = 0;
  Pool* parkedPool_ = nullptr;
  DeleteCaptureScope* enclosing_ = nullptr;
  std::uint32_t parkedKind_ = 0;
};

// Deletes an object that was placed in `pool` with the placement operators.
template <typename T>
void deleteFromPool(T* object, const PoolRef& pool, CodeAddress addr) {
  if (!object) return;
  DeleteCaptureScope scope;
  delete object;
  scope.releaseTo(addr, pool);
}

template <typename T>
void deleteArrayFromPool(T* array, const PoolRef& pool, CodeAddress addr) {
  if (!array) return;
  DeleteCaptureScope scope;
  delete[] array;
  scope.releaseTo(addr, pool);
}

}  // namespace mem

// Placement allocation into a pool. Size 0 and failure give null (the compiler
// then skips the constructor); the OrThrow forms throw std::bad_alloc instead.
void* operator new(std::size_t size, mem::PoolTag, mem::CodeAddress addr, const mem::PoolRef& pool,
                   std::size_t align = 16) noexcept;
void* operator new[](std::size_t size, mem::PoolTag, mem::CodeAddress addr, const mem::PoolRef& pool,
                     std::size_t align = 16) noexcept;
void operator delete(void* block, mem::PoolTag, mem::CodeAddress addr, const mem::PoolRef& pool,
                     std::size_t align) noexcept;
void operator delete[](void* block, mem::PoolTag, mem::CodeAddress addr, const mem::PoolRef& pool,
                       std::size_t align) noexcept;

namespace mem {

void* allocate(std::size_t size, PoolTag, CodeAddress addr, const PoolRef& pool, std::size_t align = 16) noexcept;
void* allocateArray(std::size_t size, PoolTag, CodeAddress addr, const PoolRef& pool, std::size_t align = 16) noexcept;
void* allocateOrThrow(std::size_t size, PoolTag, CodeAddress addr, const PoolRef& pool, std::size_t align = 16);
void* allocateArrayOrThrow(std::size_t size, PoolTag, CodeAddress addr, const PoolRef& pool, std::size_t align = 16);

// Byte size of count elements, or a size every pool refuses when it overflows.
inline std::size_t arrayBytes(std::size_t count, std::size_t elementSize) {
  if (elementSize != 0 && count > kMaxRequest / elementSize) return kMaxRequest;
  return count * elementSize;
}

}  // namespace mem

// new (MEM_NEW_IN(pool)) T(...) places an object in a pool with the caller's address.
#define MEM_NEW_IN(pool) ::mem::kPool, ::mem::ownCodeAddress(), (pool)
