/*
 * Ties the block's entry in the script registry to the object's lifetime.
 */
#include "online/game/storage.h"

#include <cstring>

#include "script/lua/wrap/memory_blocks.h"

namespace game {

// A virtual function or a second data member would break this.
static_assert(sizeof(Storage) == Storage::kSize, "the storage object is its block");

Storage::Storage() : block_{} { lua::wrap::registerMemoryBlock(block_, kSize); }

Storage::~Storage() { lua::wrap::unregisterMemoryBlock(block_); }

void Storage::clear() { std::memset(block_, 0, kSize); }

}  // namespace game
