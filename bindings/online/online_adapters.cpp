#include "bindings/online/online_adapters.h"

#include <cstdint>

#include "bindings/scheme/scheme.h"
#include "bindings/widgets/wide_text.h"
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
  widgets::pushWideText(L, self->getEntryName(static_cast<std::uint32_t>(entry)));
  return 1;
}

}  // namespace bindings::online
