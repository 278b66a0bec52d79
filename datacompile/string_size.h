#pragma once

#include <cstdint>

namespace datacompile {

// Bytes a text field takes in compiled data: its characters and the
// terminator; 0 for no text.
std::uint32_t stringSize(const char* text);

}  // namespace datacompile
