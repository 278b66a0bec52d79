#pragma once

// Every refusal of the compiled-data code (a bad image, a full table, a field
// list that does not match its class) is reported through here, at error
// level on the "datacompile" channel of the log sink.
namespace datacompile {

[[gnu::format(printf, 1, 2)]] void reportError(const char* format, ...);

}  // namespace datacompile
