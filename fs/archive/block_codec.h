#pragma once

#include <cstdint>

// The decoders and filters of stored blocks.
namespace fs::async::gamearchive {

// Decodes storedSize bytes of src into exactly decodedSize bytes of dst. False,
// with dst partly written, for an unknown kind or malformed input: a number,
// run or reference cut off by the end of the input, a copy that reaches before
// the block or overlaps itself, output beyond decodedSize, input that ends
// before the output is complete.
bool decodeBlock(std::uint32_t kind, std::uint8_t* dst, std::uint32_t decodedSize, const std::uint8_t* src,
                 std::uint32_t storedSize);

// Applies one filter in place; every filter is its own inverse. False for an
// unknown kind, or an XOR filter without a key.
bool applyFilter(std::uint32_t kind, std::uint8_t* bytes, std::uint32_t length, const std::uint8_t* key,
                 std::uint32_t keyLength);

// A number of the variable-length dictionary: most significant 7-bit group
// first, the top bit set on every byte but the last; at most four bytes, the
// fourth ending the number. kMaxVarNumber is the largest a writer may store.
inline constexpr std::uint32_t kMaxVarNumber = (1u << 28) - 1;

}  // namespace fs::async::gamearchive
