/*
 * Keeps a list of address ranges and finds the one holding an address by walking it in order. A
 * base is listed at most once, because registering it again drops the earlier entry first. The
 * list owns none of the memory, so an owner has to unregister a block before freeing it.
 */
#include "script/lua/wrap/memory_blocks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lua::wrap {

namespace {

struct Block {
  std::uintptr_t base;
  std::size_t size;
};

std::vector<Block>& blocks() {
  static std::vector<Block> list;
  return list;
}

}  // namespace

void registerMemoryBlock(const void* base, std::size_t size) {
  if (!base || size == 0) return;
  unregisterMemoryBlock(base);
  blocks().push_back({reinterpret_cast<std::uintptr_t>(base), size});
}

void unregisterMemoryBlock(const void* base) {
  auto& list = blocks();
  auto at = reinterpret_cast<std::uintptr_t>(base);
  list.erase(std::remove_if(list.begin(), list.end(), [at](const Block& b) { return b.base == at; }), list.end());
}

bool findMemoryBlock(const void* pointer, std::size_t* bytesLeft) {
  auto at = reinterpret_cast<std::uintptr_t>(pointer);
  for (const Block& b : blocks()) {
    // Comparing the offset avoids computing base + size, which could overflow; the address just
    // past the end is outside.
    if (at >= b.base && at - b.base < b.size) {
      *bytesLeft = b.size - (at - b.base);
      return true;
    }
  }
  return false;
}

}  // namespace lua::wrap
