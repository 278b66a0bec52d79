/*
 * Makes sure the Lua global crt is a table, replacing any other value.
 */
#include "bindings/crt_table.h"

namespace bindings {

void touchCrtTable(lua_State* L) {
  lua_getglobal(L, "crt");
  bool present = lua_istable(L, -1);
  lua_pop(L, 1);
  if (present) return;
  lua_newtable(L);
  lua_setglobal(L, "crt");
}

}  // namespace bindings
