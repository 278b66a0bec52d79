#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"
#include "script/lua/wrap/memory_blocks.h"

namespace picklefuzz {

// The script system over the game's prelude in the source tree.
inline lua::vm::State* startScripts() {
  if (!fs::async::MountTable::get()) {
    if (!fs::async::MountTable::create()) return nullptr;
    auto driver = fs::async::win32::createWin32PathDriver(2, SCRIPT_DATA_DIR, false);
    if (!driver || !fs::async::MountTable::get()->mount(driver, "/scripts/")) return nullptr;
  }
  if (!lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize)) return nullptr;
  return lua::system::mainState();
}

// Sets the global of that name to a light user data over a registered block.
inline void exposeBlock(lua_State* L, const char* name, std::uint8_t* data, std::size_t size) {
  lua::wrap::registerMemoryBlock(data, size);
  lua_pushlightuserdata(L, data);
  lua_setglobal(L, name);
}

}  // namespace picklefuzz
