#pragma once

#include <cstdint>

// The script system's road into the log: errors that must not go back into
// the interpreter (or that arrive before it can take them) end here.
namespace lua::system {

inline constexpr char kLogChannel[] = "Lua";

void writeLog(std::uint32_t level, const char* text);

}  // namespace lua::system
