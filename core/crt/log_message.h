#pragma once

#include <cstddef>

#include "core/mem/code_address.h"

// The runtime's own reports: memory and component code print through these
// before and after the log tracers exist. The debugger output is standard
// error here; the same text also goes to standard output.
namespace crt::detail {

inline constexpr std::size_t kLogMessageCapacity = 8192;

// Longer messages are cut to kLogMessageCapacity - 1 characters.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logText(const char* text);

// Reports an inconsistency of the runtime; the caller carries on.
void fatalError(const char* message, const char* name, mem::CodeAddress address);

}  // namespace crt::detail
