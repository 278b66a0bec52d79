/*
 * Formats a memory report on the stack, cut to 8191 characters, and adds no line end itself.
 */
#include "core/mem/debug_output.h"

#include <cstdarg>
#include <cstdio>

namespace mem::detail {

void logMessage(const char* format, ...) {
  char text[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace mem::detail
