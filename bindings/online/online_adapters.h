#pragma once

#include <lua.hpp>

#include "online/np_ingame/scores_context.h"
#include "online/np_ingame/scores_table.h"

// What the online bindings do by hand.
namespace bindings::online {

// Destroys the context and empties the handle at 1, so that a later call
// through it raises instead of following the freed context. Boards the
// scripts still hold stay, cut off from it.
int deleteScoresContext(lua_State* L, np_ingame::ScoresContext* self);
// (entry): the entry's name as a widget.gui.WideText of its own, or nil.
int getEntryName(lua_State* L, np_ingame::ScoresTable* self);

}  // namespace bindings::online
