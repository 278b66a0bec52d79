#include "datacompile/report/report.h"

#include <cstdarg>
#include <cstdio>

namespace datacompile {

namespace {

void writeToStderr(const char* message) { std::fprintf(stderr, "datacompile: %s\n", message); }

ErrorSink gSink = writeToStderr;

}  // namespace

void reportError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  gSink(text);
}

ErrorSink setErrorSink(ErrorSink sink) {
  ErrorSink previous = gSink;
  gSink = sink ? sink : writeToStderr;
  return previous;
}

}  // namespace datacompile
