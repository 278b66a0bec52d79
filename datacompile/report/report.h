#pragma once

// Every refusal of the compiled-data code (a bad image, a full table, a field
// list that does not match its class) is reported through here. The sink
// writes to stderr until the log tracers take it over.
namespace datacompile {

using ErrorSink = void (*)(const char* message);

[[gnu::format(printf, 1, 2)]] void reportError(const char* format, ...);

// Returns the previous sink; null restores the stderr sink.
ErrorSink setErrorSink(ErrorSink sink);

}  // namespace datacompile
