#pragma once

#include <cstdarg>
#include <cstddef>

namespace sys {

// Formats into the buffer, always terminated; negative when the text was cut.
[[gnu::format(printf, 3, 4)]] int formatString(char* buffer, std::size_t capacity, const char* format, ...);
int formatStringV(char* buffer, std::size_t capacity, const char* format, va_list args);

}  // namespace sys
