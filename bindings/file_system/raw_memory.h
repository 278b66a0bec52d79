#pragma once

#include <cstdint>

#include <lua.hpp>

// Raw memory from scripts. A pointer argument (a light user data, or the
// block of a full user data) is used only over bytes that lie inside one
// block of the script core's registry (string buffers, memory streams'
// blocks, the save and storage blocks); anything else is a script error.
namespace bindings::files {

// The pointer of a light or full user data; null for any other value.
void* pointerArgument(lua_State* L, int index);

// The pointer at the index when it and the size bytes after it lie inside one
// registered block; otherwise a script error naming the binding. *blockEnd,
// when given, receives the end of that block.
void* checkedRange(lua_State* L, int index, std::uint64_t size, const char* binding,
                   const void** blockEnd = nullptr);

// Whatever keeps a pointer into a block after the call that handed it over
// (a memory stream reading it, a transfer running into it) is pinned to the
// block; when the block goes, its release runs first. One pin per owner.
using BlockRelease = void (*)(void* owner);
void pinBlock(void* owner, const void* blockEnd, BlockRelease release);
void unpinBlock(void* owner);
// Runs and drops the pins of the block that ends there.
void releaseBlock(const void* blockEnd);

}  // namespace bindings::files
