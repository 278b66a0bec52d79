#pragma once

#include <cstdint>

namespace mem {

namespace pools {
class DebugPool;
}

namespace detail {

// Reads process argument `index`, null past the last one (vel::getArg).
using ArgReader = const char* (*)(std::uint32_t index);

// Which wrappers the command line asks for around the pool `name`:
// "-memmonitor" or "-mm", "-memdebug" or "-md", each followed directly by an
// optional prefix of the names it applies to.
struct PoolOptions {
  bool monitor = false;
  bool debug = false;
};
PoolOptions findPoolOptions(const char* name, ArgReader args);

// Applies every "-membreak(destination;settings)" whose destination is `name`;
// a malformed one is reported with its argument's index and skipped.
void applyBreakOptions(pools::DebugPool& pool, const char* name, ArgReader args);

}  // namespace detail
}  // namespace mem
