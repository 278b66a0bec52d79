/*
 * Resolves script pointers against the registry of memory blocks and keeps a list of holders that
 * still point into one. checkedRange reports the end address of the block it found, a holder hands
 * that address to pinBlock, and releaseBlock later finds the pin by comparing it. The end address
 * is thus the shared key, and both sides must compute it alike.
 */
#include "bindings/file_system/raw_memory.h"

#include <algorithm>
#include <vector>

#include "script/lua/wrap/memory_blocks.h"

namespace bindings::files {

namespace {

struct Pin {
  void* owner;
  const void* blockEnd;
  BlockRelease release;
};

// Main thread only, as the scripts are.
std::vector<Pin>& pins() {
  static std::vector<Pin> list;
  return list;
}

}  // namespace

void* pointerArgument(lua_State* L, int index) {
  int type = lua_type(L, index);
  if (type != LUA_TLIGHTUSERDATA && type != LUA_TUSERDATA) return nullptr;
  return lua_touserdata(L, index);
}

void* checkedRange(lua_State* L, int index, std::uint64_t size, const char* binding, const void** blockEnd) {
  void* pointer = pointerArgument(L, index);
  std::size_t left = 0;
  if (!pointer || !lua::wrap::findMemoryBlock(pointer, &left))
    luaL_error(L, "%s: the pointer lies in no block a script may use", binding);
  // Comparing with the bytes left avoids adding size to the pointer, which could wrap. With 4
  // bytes left, a size of 4 passes and 5 raises.
  if (size > left)
    luaL_error(L, "%s: %f bytes from the pointer pass the end of its block", binding, static_cast<double>(size));
  if (blockEnd) *blockEnd = static_cast<const char*>(pointer) + left;
  return pointer;
}

void pinBlock(void* owner, const void* blockEnd, BlockRelease release) {
  unpinBlock(owner);
  pins().push_back({owner, blockEnd, release});
}

void unpinBlock(void* owner) {
  auto& list = pins();
  list.erase(std::remove_if(list.begin(), list.end(), [owner](const Pin& p) { return p.owner == owner; }), list.end());
}

void releaseBlock(const void* blockEnd) {
  // Matching pins leave the list before a release runs, so a release may call unpinBlock or
  // pinBlock without breaking this loop's iterator.
  std::vector<Pin> released;
  auto& list = pins();
  for (auto it = list.begin(); it != list.end();) {
    if (it->blockEnd == blockEnd) {
      released.push_back(*it);
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  for (const Pin& p : released) p.release(p.owner);
}

}  // namespace bindings::files
