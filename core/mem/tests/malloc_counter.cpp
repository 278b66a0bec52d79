/*
 * Calls of malloc, realloc and posix_memalign arrive in the __wrap_ functions, which count them
 * and hand them to the __real_ ones. Totals are shared by all threads; the malloc count and the
 * armed refusal belong to one thread each.
 */
#include "malloc_counter.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<std::uint64_t> gMallocs{0};
std::atomic<std::uint64_t> gOthers{0};
// Constant-initialised, so reaching it from inside malloc allocates nothing.
thread_local std::uint64_t tMallocs = 0;
thread_local std::size_t tRefusedSize = 0;
}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_realloc(void* block, std::size_t size);
int __real_posix_memalign(void** out, std::size_t align, std::size_t size);

void* __wrap_malloc(std::size_t size) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  ++tMallocs;
  // Disarmed before null is returned, so a retry of the same size succeeds. A malloc of another
  // size leaves the refusal armed, and a refused call has already been counted.
  if (tRefusedSize != 0 && size == tRefusedSize) {
    tRefusedSize = 0;
    return nullptr;
  }
  return __real_malloc(size);
}
void* __wrap_realloc(void* block, std::size_t size) {
  gOthers.fetch_add(1, std::memory_order_relaxed);
  return __real_realloc(block, size);
}
int __wrap_posix_memalign(void** out, std::size_t align, std::size_t size) {
  gOthers.fetch_add(1, std::memory_order_relaxed);
  return __real_posix_memalign(out, align, size);
}
}

std::uint64_t memtest::mallocCount() { return gMallocs.load(std::memory_order_relaxed); }
std::uint64_t memtest::threadMallocCount() { return tMallocs; }
void memtest::refuseNextMalloc(std::size_t size) { tRefusedSize = size; }
std::uint64_t memtest::allocationCount() {
  return gMallocs.load(std::memory_order_relaxed) + gOthers.load(std::memory_order_relaxed);
}
