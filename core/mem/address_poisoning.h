#pragma once

#include <cstddef>

// Pools that carve blocks out of a buffer tell AddressSanitizer which bytes
// belong to a caller: everything else (headers, free space, slack) is
// poisoned, so overruns and use after free are caught as with malloc blocks.
// The pool's own code that reads headers is built without the checks.

#if defined(__SANITIZE_ADDRESS__)
#define MEM_ADDRESS_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEM_ADDRESS_POISONING 1
#endif
#endif

#ifdef MEM_ADDRESS_POISONING
#include <sanitizer/asan_interface.h>
#define MEM_NO_ADDRESS_CHECKS __attribute__((no_sanitize_address))
#else
#define MEM_NO_ADDRESS_CHECKS
#endif

namespace mem::detail {

inline void poison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef MEM_ADDRESS_POISONING
  __asan_poison_memory_region(p, n);
#endif
}

inline void unpoison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef MEM_ADDRESS_POISONING
  __asan_unpoison_memory_region(p, n);
#endif
}

}  // namespace mem::detail
