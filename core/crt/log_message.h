#pragma once

#include <cstddef>

#include "core/log/log_sink.h"
#include "core/mem/code_address.h"

// The runtime's own reports: memory and component code print through these
// into the log sink, at report level, before and after the log tracers exist.
namespace crt::detail {

inline constexpr std::size_t kLogMessageCapacity = vel::kLogSinkCapacity;

// Longer messages are cut to kLogMessageCapacity - 1 characters.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logText(const char* text);

// Reports an inconsistency of the runtime, at fatal level; the caller carries on.
void fatalError(const char* message, const char* name, mem::CodeAddress address);

}  // namespace crt::detail
