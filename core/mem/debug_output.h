#pragma once

// Reports of the memory code: standard output, flushed at once.
namespace mem::detail {

[[gnu::format(printf, 1, 2)]] void logMessage(const char* format, ...);

}  // namespace mem::detail
