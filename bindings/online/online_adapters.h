#pragma once

#include <lua.hpp>

#include "net/connection/server_connection.h"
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

// The end point as a bare handle, of no class: scripts hold it and pass it
// on, and no binding takes it for anything else.
int getEndPoint(lua_State* L, game::ServerConnection* self);
// The remote-operation module, right after remop.ClientEndPoint: it gives
// the class its methods, and the bindings then push the class under the
// module's reference, so that the module takes their handles as its own.
void registerRemopModule(lua_State* L);

}  // namespace bindings::online
