#pragma once

#include <lua.hpp>

#include <cstddef>

#include "game/environment/environment_object.h"
#include "game/vmrk/marker_import.h"

// What the world bindings do by hand. Props and creatures handed to scripts
// may be destroyed by the program (a level unload takes them with their
// kinds) while a handle still holds them: each script state keeps the set of
// the props it was handed, a prop leaves every set as it is destroyed, and a
// handle whose prop has left raises a script error instead of reaching it.
namespace bindings::world {

// Installs L's state's set of props, emptied and gone at the state's close,
// and the props' destruction hook that keeps the sets.
void watchProps(lua_State* L);
// Enters the prop into L's state's set; null passes through.
game::EnvironmentObject* handOut(lua_State* L, game::EnvironmentObject* prop);
bool liveProp(lua_State* L, game::EnvironmentObject* prop);
// The props of L's state's set.
std::size_t propsHandedOut(lua_State* L);

// "new" and "new_local": a prop of its own copies over the prototype, in the
// system default pool, handed out; null for a null prototype.
game::EnvironmentObject* newProp(lua_State* L, const game::EnvironmentEntry* proto);
// At the marker's transform; nothing for null.
void placeProp(game::EnvironmentObject& prop, const vmrk::MARKER_DESCR* marker);

// The factories' classes answer static functions only: no handle of one exists.
struct Factory {};

// The render settings' preset, while they exist.
void setRenderSetting(int preset);

}  // namespace bindings::world
