#pragma once

#include <lua.hpp>

namespace lua::pickle {

// The class pickle.DataWriter: writes booleans, 32-bit floats, NUL-terminated
// texts and the version byte of the binary pickle format.
void registerDataWriter(lua_State* L);

}  // namespace lua::pickle
