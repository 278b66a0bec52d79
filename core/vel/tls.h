#pragma once

#include <cstdint>

// Thread-local storage by index, for slots that must exist before any
// thread_local object could be relied on.
namespace vel {

inline constexpr std::uint32_t kTlsOutOfIndexes = 0xFFFFFFFFu;

// kTlsOutOfIndexes when no index is left.
std::uint32_t tlsAlloc();
bool tlsFree(std::uint32_t index);
// Null for a thread that has stored nothing.
void* tlsGetValue(std::uint32_t index);
bool tlsSetValue(std::uint32_t index, void* value);

}  // namespace vel
