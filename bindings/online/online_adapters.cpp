/*
 * Connects scripts to score contexts, score tables, the server's end point and the
 * remote-operation module. Results go out as wide texts or handles, while registerRemopModule
 * changes the class reference that the generated end point binding uses.
 */
#include "bindings/online/online_adapters.h"

#include <cstdint>

#include "bindings/gen/client_end_point.h"
#include "bindings/scheme/scheme.h"
#include "bindings/widgets/wide_text.h"
#include "net/remote_operations/lua/remop_module.h"
#include "script/lua/vm/state.h"
#include "script/lua/wrap/object_handle.h"

namespace bindings::online {

int deleteScoresContext(lua_State* L, np_ingame::ScoresContext* self) {
  // The context is pushed once, by createContext: its one handle is this one.
  static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L, 1))->object = nullptr;
  self->deleteSelf();
  return 0;
}

int getEntryName(lua_State* L, np_ingame::ScoresTable* self) {
  scheme::padArguments(L, 1);
  auto entry = scheme::toInteger<std::int32_t>(L, -1);
  // A negative entry reaches the table as a large unsigned number, -1 as 4294967295.
  widgets::pushWideText(L, self->getEntryName(static_cast<std::uint32_t>(entry)));
  return 1;
}

int getEndPoint(lua_State* L, game::ServerConnection* self) {
  // LUA_NOREF names no class table, so the handle gets no metatable, and kProgram marks the object
  // as not the script's to delete.
  scheme::pushObject(L, self->getEndPoint(), lua::wrap::ObjectHandle::kProgram, LUA_NOREF, 0);
  return 1;
}

void registerRemopModule(lua_State* L) {
  if (!remop::lua::registerModule(::lua::vm::State::fromLua(L))) return;
  namespace cls = gen::remop_ClientEndPoint;
  int shared = remop::lua::endPointClassRef();
  // When both references are already the same, the unref below would free the one still in use.
  if (shared == cls::classRef) return;
  luaL_unref(L, LUA_REGISTRYINDEX, cls::classRef);
  cls::classRef = shared;
}

}  // namespace bindings::online
