#pragma once

#include <lua.hpp>

namespace bindings {

// Finds or creates the global table "crt" and leaves the stack as it was;
// the registrations of the record and buffer classes start with it.
void touchCrtTable(lua_State* L);

}  // namespace bindings
