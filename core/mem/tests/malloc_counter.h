#pragma once

// Counts what a test program takes from the C library. Programs that link
// malloc_counter are linked with malloc, realloc and posix_memalign wrapped, so
// every block the code under test asks of the C library passes through here.
#include <cstdint>

namespace memtest {

// Calls of malloc alone, by every thread since the start.
std::uint64_t mallocCount();
// Calls of malloc by the calling thread.
std::uint64_t threadMallocCount();
// Calls of malloc, realloc and posix_memalign, by every thread.
std::uint64_t allocationCount();

}  // namespace memtest
