#pragma once

#include <cstdint>

namespace net::conx {

inline constexpr const char* kServerArgument = "-velserver";
inline constexpr const char* kServerOption = "VELServer";
inline constexpr std::uint16_t kServerOptionLength = 128;

// The argument after the first "-velserver" (none when it is the last),
// else a non-empty option text, else the fallback.
const char* selectServerAddress(const char* const* args, std::uint32_t count, const char* option,
                                const char* fallback);

// The same over the process arguments and the option "VELServer"; the
// option's text is copied into `buffer`.
const char* getServerAddress(char* buffer, std::uint32_t capacity, const char* fallback);

}  // namespace net::conx
