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

// Where the executable is mapped: 0 for a fixed-address build, the load bias
// of a position-independent one.
CodeAddress getImageLoadBase();

// A code address as texts and records that leave the process carry it:
// relative to the executable's load base, so that `addr2line -e` resolves it.
inline CodeAddress relativeCodeAddress(CodeAddress addr) { return addr - getImageLoadBase(); }

}  // namespace mem
