/*
 * Forwards its variable arguments as one va_list to the log sink, so each call logs once.
 */
#include "datacompile/report/report.h"

#include <cstdarg>

#include "core/log/log_sink.h"

namespace datacompile {

void reportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vel::logSinkv(vel::MSG_ERROR, "datacompile", format, args);
  va_end(args);
}

}  // namespace datacompile
