/*
 * Wraps the variadic arguments in a va_list and hands them on to logSinkv().
 */
#include "datamng/report.h"

#include <cstdarg>

#include "core/log/log_sink.h"

namespace datamng {

void reportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vel::logSinkv(vel::MSG_ERROR, kLogChannel, format, args);
  va_end(args);
}

}  // namespace datamng
