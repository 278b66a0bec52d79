#pragma once

// Refusals of named data and data files (a full table, a bad file, a
// reference that cannot be loaded) go to the log sink at error level on the
// "datamng" channel.
namespace datamng {

inline constexpr char kLogChannel[] = "datamng";

[[gnu::format(printf, 1, 2)]] void reportError(const char* format, ...);

}  // namespace datamng
