// Counts what the code linked into the test takes from the C library; the
// test links with --wrap for these three.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gui/swf/tests/movie_draw_fixture.h"

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_realloc(void* block, std::size_t size);
int __real_posix_memalign(void** out, std::size_t align, std::size_t size);

namespace {
std::atomic<std::uint64_t> gAllocations{0};
}

void* __wrap_malloc(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __real_malloc(size);
}
void* __wrap_realloc(void* block, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __real_realloc(block, size);
}
int __wrap_posix_memalign(void** out, std::size_t align, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __real_posix_memalign(out, align, size);
}
}

std::uint64_t swftest::allocationCount() { return gAllocations.load(std::memory_order_relaxed); }
