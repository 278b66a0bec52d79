/*
 * Formats the printf-style text into a stack buffer of 1024 or 4096 bytes, terminator included,
 * cuts off longer text and outputs nothing.
 */
#include "app/output/trace.h"

#include <cstdarg>
#include <cstdio>

namespace vel {

void tracef(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
}

void tracefLong(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
}

}  // namespace vel
