#pragma once

// Counts what a test program takes from the C library. Programs that link
// malloc_counter are linked with malloc, realloc and posix_memalign wrapped, so
// every block the code under test asks of the C library passes through here.
#include <cstddef>
#include <cstdint>

namespace memtest {

// Calls of malloc alone, by every thread since the start.
std::uint64_t mallocCount();
// Calls of malloc by the calling thread.
std::uint64_t threadMallocCount();
// Calls of malloc, realloc and posix_memalign, by every thread.
std::uint64_t allocationCount();

// The calling thread's next malloc of exactly `size` bytes gives null, as a
// full heap would; 0 takes the refusal back. Once only.
void refuseNextMalloc(std::size_t size);

}  // namespace memtest
