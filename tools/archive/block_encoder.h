#pragma once

#include <cstdint>
#include <vector>

// The encoders of the archive's decoder kinds.
namespace tools::archive {

// Appends the stored form of n bytes for the decoder kind to out; false for
// an unknown kind. Dictionary copies stay inside the block and never overlap
// their source; the escape byte is the block's rarest byte.
bool encodeBlock(std::uint32_t kind, const std::uint8_t* src, std::uint32_t n, std::vector<std::uint8_t>* out);

// A number of the variable-length dictionary (below 2^28).
void appendVarNumber(std::uint32_t value, std::vector<std::uint8_t>* out);

}  // namespace tools::archive
