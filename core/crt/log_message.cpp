#include "core/crt/log_message.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "core/sys/image_base.h"

namespace crt::detail {

void logMessage(const char* format, ...) {
  char text[kLogMessageCapacity];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  std::size_t length = static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1;
  std::fwrite(text, 1, length, stderr);
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

void logText(const char* text) { logMessage("%s", text); }

void fatalError(const char* message, const char* name, mem::CodeAddress address) {
  logMessage("Fatal error: %s\n", message);
  logMessage("..code localtion: 0x%08" PRIxPTR "\n", sys::toImageOffset(address));
  logMessage("..component name %s:\n", name ? name : "");
}

}  // namespace crt::detail
