#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/log/log_level.h"

// The one road of every message of the system: the runtime's reports, text
// output, traces and the data readers' refusals all end here. A message above
// the log state's threshold (logLevelThreshold) is dropped; the rest go to the
// registered log tracers or, while none is registered, to standard error as
// "channel: text" (the text alone without a channel).
namespace vel {

inline constexpr std::uint32_t kLogSinkCapacity = 8192;

void logSink(std::uint32_t level, const char* channel, const char* text);
// Longer texts are cut to kLogSinkCapacity - 1 characters.
[[gnu::format(printf, 3, 4)]] void logSinkf(std::uint32_t level, const char* channel, const char* format, ...);
void logSinkv(std::uint32_t level, const char* channel, const char* format, va_list args);

}  // namespace vel
