// The process-wide new and delete operators: every block goes through the
// system default pool. Linked in whole by the core library's link options.
#include <new>

#include "core/mem/allocation.h"

namespace {

// C++ promises a distinct block for a zero-byte new, and the C++ library,
// GoogleTest and libFuzzer rely on it; the pools give null for size 0, so
// such a request takes one byte.
inline std::size_t atLeastOne(std::size_t size) { return size ? size : 1; }

// Turns the pool's null into the exception plain new must give. Pool::allocate also returns null
// for 4 GiB or more, so an oversized request ends here just like an exhausted pool.
inline void* allocateOrThrow(std::size_t size, std::size_t align, mem::CodeAddress addr, std::uint32_t kind) {
  void* p = mem::systemDefaultPool()->allocate(atLeastOne(size), align, addr, kind);
  if (!p) throw mem::BadAllocation();
  return p;
}

// Null goes straight to the caller. Because of noexcept, an exception leaving the pool would end
// the process instead of reaching a nothrow caller.
inline void* allocateNoThrow(std::size_t size, std::size_t align, mem::CodeAddress addr, std::uint32_t kind) noexcept {
  return mem::systemDefaultPool()->allocate(atLeastOne(size), align, addr, kind);
}

// The delete operators below end here with only the block, the address and the kind, so the pool
// must find a block's size and alignment by itself.
inline void release(void* block, mem::CodeAddress addr, std::uint32_t kind) noexcept {
  mem::deallocate(block, mem::systemDefaultPool(), addr, kind);
}

// Used by the forms without an align_val_t; for an over-aligned type the compiler picks an
// align_val_t overload, which passes the type's own alignment.
constexpr std::size_t kDefaultAlign = 16;

}  // namespace

// The caller address is taken in the operator's own body: taken in the shared helper, it could
// name this operator instead of the code that asked for memory.
void* operator new(std::size_t size) { return allocateOrThrow(size, kDefaultAlign, MEM_CALLER_ADDRESS(), mem::kKindObject); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, kDefaultAlign, MEM_CALLER_ADDRESS(), mem::kKindArray); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateNoThrow(size, kDefaultAlign, MEM_CALLER_ADDRESS(), mem::kKindObject);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateNoThrow(size, kDefaultAlign, MEM_CALLER_ADDRESS(), mem::kKindArray);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return allocateOrThrow(size, static_cast<std::size_t>(align), MEM_CALLER_ADDRESS(), mem::kKindObject);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocateOrThrow(size, static_cast<std::size_t>(align), MEM_CALLER_ADDRESS(), mem::kKindArray);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocateNoThrow(size, static_cast<std::size_t>(align), MEM_CALLER_ADDRESS(), mem::kKindObject);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocateNoThrow(size, static_cast<std::size_t>(align), MEM_CALLER_ADDRESS(), mem::kKindArray);
}

void operator delete(void* p) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindObject); }
// Passes the same kind as new[], so an array block ends under the kind it began with.
void operator delete[](void* p) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindArray); }
// The language calls the nothrow forms itself when a constructor throws inside a nothrow new
// expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindObject); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindArray); }
// A compiler may choose this form or the plain one for the same block, so both do the same and the
// size goes unused.
void operator delete(void* p, std::size_t) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindObject); }
void operator delete[](void* p, std::size_t) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindArray); }
void operator delete(void* p, std::align_val_t) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindObject); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindArray); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindObject); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p, MEM_CALLER_ADDRESS(), mem::kKindArray); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p, MEM_CALLER_ADDRESS(), mem::kKindObject);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p, MEM_CALLER_ADDRESS(), mem::kKindArray);
}
