#pragma once

#include <cstddef>

// The system's memory blocks that scripts may reach through light user data
// (the save block, the storage block, string buffers): a reader or writer of
// pickles over a light user data is bounded by the block that holds it.
// Main thread only, as the scripts are.
namespace lua::wrap {

void registerMemoryBlock(const void* base, std::size_t size);
void unregisterMemoryBlock(const void* base);
// The bytes from `pointer` to the end of the registered block holding it;
// false when no block holds it.
bool findMemoryBlock(const void* pointer, std::size_t* bytesLeft);

}  // namespace lua::wrap
