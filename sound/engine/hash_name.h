#pragma once

#include <cstdint>

namespace sound::engine {

// FNV-1 (multiply, then XOR) of the name with ASCII capitals folded to lower
// case. Project images store these hashes, so it must not change. A null
// name (an effect record may have none) hashes as the empty one.
std::uint32_t hashName(const char* name);

}  // namespace sound::engine
