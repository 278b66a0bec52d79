/*
 * Formats printf-style messages into a stack buffer and passes the text to logSink; the public
 * functions differ only in buffer size and level.
 */
#include "core/vel/trace.h"

#include <cstdarg>
#include <cstdio>

#include "core/log/log_sink.h"
#include "core/log/log_tracer.h"

namespace vel {

namespace {

constexpr const char* kChannel = "trace";
constexpr std::size_t kShortCapacity = 1024;
constexpr std::size_t kLongCapacity = 4096;

template <std::size_t Capacity>
void trace(std::uint32_t level, const char* format, va_list args) {
  // Tested before formatting, so a hidden trace costs no more than this comparison.
  if (level > logLevelThreshold()) return;
  char buffer[Capacity];
  // Longer text is cut and still terminated, to 1023 characters in the short form; only a
  // formatting error drops the message.
  if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) return;
  logSink(level, kChannel, buffer);
}

}  // namespace

void tracef(const char* format, ...) {
  va_list args;
  va_start(args, format);
  trace<kShortCapacity>(MSG_INFO, format, args);
  va_end(args);
}

void tracefLong(const char* format, ...) {
  va_list args;
  va_start(args, format);
  trace<kLongCapacity>(MSG_INFO, format, args);
  va_end(args);
}

void tracefLong(std::uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  trace<kLongCapacity>(level, format, args);
  va_end(args);
}

}  // namespace vel
