#pragma once

// Trace sinks of the lowest layer: they format the text and discard it. They
// sit below the maths so that it can report without depending on the framework.
namespace vel {

[[gnu::format(printf, 1, 2)]] void tracef(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void tracefLong(const char* format, ...);

}  // namespace vel
