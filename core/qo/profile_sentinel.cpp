/*
 * Looks for the profiling argument when the component is initialized and keeps the answer in one
 * atomic flag that shutdown clears. Relaxed order is enough because the flag guards no other data.
 */
#include "core/qo/profile_sentinel.h"

#include <atomic>
#include <cstring>

#include "core/vel/process_arguments.h"

namespace qo::profile {

namespace {
constinit std::atomic<bool> gFrameProfiling{false};
}  // namespace

bool detail::hasProfileArgument(const char* (*arg)(std::uint32_t index)) {
  // Stops at the first null, so arg must return null past its last argument.
  for (std::uint32_t i = 0; const char* a = arg(i); ++i)
    if (std::strcmp(a, "-qo.profile") == 0) return true;
  return false;
}

void Sentinel::initialize(crt::InitializationResult& result) {
  gFrameProfiling.store(detail::hasProfileArgument(&vel::getArg), std::memory_order_relaxed);
  result.success = true;
}

void Sentinel::shutdown() { gFrameProfiling.store(false, std::memory_order_relaxed); }

bool isFrameProfilingOn() { return gFrameProfiling.load(std::memory_order_relaxed); }

}  // namespace qo::profile
