#pragma once

#include <cstdint>

// Code addresses leave the process relative to the executable's load base, so
// that "addr2line -e <executable>" resolves them whether it is PIE or not.
namespace sys {

std::uintptr_t getImageBase();
// 0 stays 0: no address.
std::uintptr_t toImageOffset(std::uintptr_t address);

}  // namespace sys
