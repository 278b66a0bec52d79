#pragma once

#include <cstdint>

// The process arguments as the process received them, filled before main runs.
namespace vel {

// The arguments joined by blanks, those with blanks quoted.
const char* getCommandLineText();
std::uint32_t getArgCount();
// Null when the index is not below the count.
const char* getArg(std::uint32_t index);

}  // namespace vel
