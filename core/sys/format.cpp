/*
 * Wraps vsnprintf so that a cut text, a formatting error and a zero capacity all answer -1.
 */
#include "core/sys/format.h"

#include <cstdio>

namespace sys {

int formatStringV(char* buffer, std::size_t capacity, const char* format, va_list args) {
  if (capacity == 0) return -1;
  int n = std::vsnprintf(buffer, capacity, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return -1;
  }
  // vsnprintf answers the full length needed: with capacity 8, 7 characters fit and 8 answer -1.
  return static_cast<std::size_t>(n) >= capacity ? -1 : n;
}

int formatString(char* buffer, std::size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = formatStringV(buffer, capacity, format, args);
  va_end(args);
  return n;
}

}  // namespace sys
