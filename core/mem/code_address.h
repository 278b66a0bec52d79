#pragma once

#include <cstdint>

namespace mem {

// A code address names the place that asked for a block: debug pools keep it
// for leak reports, monitor pools send it to the profiler.
using CodeAddress = std::uintptr_t;

// The address in the calling function right after the call to it: inside an
// operation this is the operation's "own" address, and a callee taking it as
// the caller's address gets the place of the call.
#define MEM_CALLER_ADDRESS() (reinterpret_cast<::mem::CodeAddress>(__builtin_return_address(0)))

[[gnu::noinline]] CodeAddress ownCodeAddress();

}  // namespace mem
