/*
 * Binds Messenger to Lua: scripts create one, give it a handler and delete it, while the collector
 * destroys the local ones. Calls on an existing messenger first resolve argument 1 to a box made
 * for this class through gClassRef, and the box's owner field then decides whether delete or the
 * collector may act. registerMessenger has to run first, as it sets gClassRef and the references
 * the index handler pushes.
 */
#include "script/lua/wrap/messenger.h"

#include <new>

#include "script/lua/vm/state.h"
#include "script/lua/wrap/object_handle.h"
#include "script/lua/wrap/registration.h"

namespace lua::wrap {

namespace {

constexpr char kClassName[] = "lua.wrap.Messenger";

int gClassRef = LUA_NOREF;
int gNewRef = LUA_NOREF;
int gNewLocalRef = LUA_NOREF;
int gDeleteRef = LUA_NOREF;
int gSetHandlerRef = LUA_NOREF;

const Member kMembers[] = {
    member("new", &gNewRef),
    member("new_local", &gNewLocalRef),
    member("delete", &gDeleteRef),
    member("setHandler", &gSetHandlerRef),
};
KeyMemo<8> gMemo;

int create(lua_State* L, bool local) {
  // The box first, so that a memory error leaks no messenger.
  ObjectHandle* box = newBox(L, local, gClassRef);
  box->object = new (std::nothrow) Messenger(vm::State::fromLua(L));
  // Nil goes above the box and is the one value returned. The box left behind has a null object,
  // which a later delete accepts.
  if (!box->object) lua_pushnil(L);
  return 1;
}

int newLocal(lua_State* L) { return create(L, true); }
int newMessenger(lua_State* L) { return create(L, false); }

int destroy(lua_State* L, bool fromGc) {
  // A collector never raises: a user data dressed in this class is left alone.
  ObjectHandle* box = fromGc ? toBoxOf(L, 1, gClassRef) : checkBoxOf(L, 1, gClassRef, kClassName);
  // Each path takes one kind of owner: the collector skips a system box and "delete" skips a local
  // one. The pointer is cleared below, so a repeated "delete" does nothing.
  if (!box || box->owned != (fromGc ? ObjectHandle::kLocal : ObjectHandle::kSystem)) return 0;
  delete static_cast<Messenger*>(box->object);
  box->object = nullptr;
  return 0;
}

int deleteMessenger(lua_State* L) { return destroy(L, false); }
int gc(lua_State* L) { return destroy(L, true); }

int setHandler(lua_State* L) {
  ObjectHandle* box = checkBoxOf(L, 1, gClassRef, kClassName);
  if (!box->object) luaL_error(L, "%s was deleted", kClassName);
  // Fills a missing handler with nil and drops extra arguments, so that the handler is on top,
  // where Messenger::setHandler takes it.
  lua_settop(L, 2);
  static_cast<Messenger*>(box->object)->setHandler(L);
  return 0;
}

int index(lua_State* L) { return pushMember(L, 2, kMembers, gMemo); }

}  // namespace

void Messenger::setHandler(lua_State* thread) {
  handler_.release();
  handler_.store(thread);
}

void registerMessenger(lua_State* L) {
  const Function functions[] = {
      {"new_local", newLocal, &gNewLocalRef},
      {"new", newMessenger, &gNewRef},
      {"delete", deleteMessenger, &gDeleteRef},
      {"setHandler", setHandler, &gSetHandlerRef},
  };
  gClassRef = registerClass(L, {{"lua", "wrap"}, "Messenger", gc, functions, index, nullptr});
  keepMembers(L, kMembers, gMemo);
}

int registerSetMessengerHandler(lua_State* L) {
  lua_pushliteral(L, "lua_wrap_setMessengerHandler");
  // The same C function as the method, so it makes the same checks on its arguments.
  lua_pushcfunction(L, setHandler);
  lua_rawset(L, LUA_GLOBALSINDEX);
  return 0;
}

void pushMessenger(lua_State* L, Messenger* messenger, bool local) { pushBox(L, messenger, local, gClassRef); }

Messenger* toMessenger(lua_State* L, int index) {
  ObjectHandle* box = toBoxOf(L, index, gClassRef);
  return box ? static_cast<Messenger*>(box->object) : nullptr;
}

}  // namespace lua::wrap
