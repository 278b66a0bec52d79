#include "core/log/log_sink.h"

#include <cstdio>
#include <cstring>

#include "core/log/log_tracer.h"

namespace vel {

namespace {

// Before any tracer exists (and in a program that installs none) the messages
// still have to reach someone; this path allocates nothing, so the memory
// code may report through it.
void writeToStderr(const char* channel, const char* text) {
  std::size_t n = std::strlen(text);
  flockfile(stderr);
  if (channel) {
    std::fputs(channel, stderr);
    std::fputs(": ", stderr);
  }
  std::fwrite(text, 1, n, stderr);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
  funlockfile(stderr);
}

}  // namespace

void logSink(std::uint32_t level, const char* channel, const char* text) {
  if (level > logLevelThreshold()) return;
  if (!text) text = "";
  if (dispatchToTracers({level, channel, nullptr, 0, text, 0, 0, nullptr})) return;
  writeToStderr(channel, text);
}

void logSinkv(std::uint32_t level, const char* channel, const char* format, va_list args) {
  if (level > logLevelThreshold()) return;
  char text[kLogSinkCapacity];
  if (std::vsnprintf(text, sizeof text, format, args) < 0) return;
  logSink(level, channel, text);
}

void logSinkf(std::uint32_t level, const char* channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logSinkv(level, channel, format, args);
  va_end(args);
}

}  // namespace vel
