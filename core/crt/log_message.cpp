/*
 * Forwards printf-style reports to the log sink, which receives the format and its arguments still
 * unformatted.
 */
#include "core/crt/log_message.h"

#include <cinttypes>
#include <cstdarg>

#include "core/sys/image_base.h"

namespace crt::detail {

void logMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vel::logSinkv(vel::MSG_REPORT, nullptr, format, args);
  va_end(args);
}

// Passing the text as an argument keeps any percent signs in it literal.
void logText(const char* text) { logMessage("%s", text); }

void fatalError(const char* message, const char* name, mem::CodeAddress address) {
  vel::logSinkf(vel::MSG_FATAL, nullptr, "Fatal error: %s\n..code localtion: 0x%08" PRIxPTR "\n..component name %s:\n",
                message, sys::toImageOffset(address), name ? name : "");
}

}  // namespace crt::detail
