#pragma once

#include <lua.hpp>

namespace lua::pickle {

class DataCursor;

// The class pickle.DataReader: reads what pickle.DataWriter writes.
void registerDataReader(lua_State* L);
// The reader of the box at the index; raises the argument error otherwise.
DataCursor* checkReader(lua_State* L, int index);

}  // namespace lua::pickle
