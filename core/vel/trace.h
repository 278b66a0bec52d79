#pragma once

#include <cstdint>

// Trace sinks of the lowest layer, for data-version, load and geometry error
// reports: the text goes to the log sink on the "trace" channel, at info level
// unless given, so the default threshold hides it until a developer raises it.
namespace vel {

[[gnu::format(printf, 1, 2)]] void tracef(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void tracefLong(const char* format, ...);
[[gnu::format(printf, 2, 3)]] void tracefLong(std::uint32_t level, const char* format, ...);

}  // namespace vel
