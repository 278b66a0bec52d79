/*
 * Makes and recognises the user data that stand for system objects, and gives scripts functions to
 * read their address and change their ownership. Recognition has two levels: isBox looks at type,
 * size and tag; beyond that, toBox asks whether the metatable is in the class set, while toBoxOf
 * compares the class reference stored in the box. The check variants raise an argument error where
 * these return null.
 */
#include "script/lua/wrap/object_handle.h"

#include "script/lua/wrap/registration.h"

namespace lua::wrap {

namespace {

constexpr char kBoxName[] = "object box";
// Where a box's room starts: Lua aligns a user data's block for any object.
constexpr std::size_t kRoomOffset = (sizeof(ObjectHandle) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);

int toVoidPtr(lua_State* L) {
  if (lua_istable(L, 1)) {
    // A table has no box, so its own address is the answer.
    lua_pushlightuserdata(L, const_cast<void*>(lua_topointer(L, 1)));
    return 1;
  }
  lua_pushlightuserdata(L, checkBox(L, 1)->object);
  return 1;
}

int makeLocalPtr(lua_State* L) {
  ObjectHandle* box = checkBox(L, 1);
  // The collector would destroy what the program still holds.
  if (box->owned == ObjectHandle::kProgram) luaL_error(L, "makeLocalPtr: the program owns this object");
  box->owned = ObjectHandle::kLocal;
  lua_settop(L, 1);
  return 1;
}

int isLocalPtr(lua_State* L) {
  lua_pushboolean(L, checkBox(L, 1)->owned == ObjectHandle::kLocal);
  return 1;
}

int dropLocalPtr(lua_State* L) {
  ObjectHandle* box = checkBox(L, 1);
  // Read before the owner changes, so the answer tells whether this call took the object from the
  // collector; a second call answers false.
  bool local = box->owned == ObjectHandle::kLocal;
  lua_pushboolean(L, local);
  if (local) box->owned = ObjectHandle::kSystem;
  return 1;
}

void setGlobalFunction(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushstring(L, name);
  lua_pushcfunction(L, function);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

}  // namespace

ObjectHandle* pushBox(lua_State* L, void* object, bool local, int classRef) {
  if (!object) {
    lua_pushnil(L);
    return nullptr;
  }
  ObjectHandle* box = newBox(L, local, classRef);
  box->object = object;
  return box;
}

ObjectHandle* newBox(lua_State* L, bool local, int classRef, std::size_t room) {
  // The handle's size is rounded up so that the room behind it is aligned: a 24-byte handle with
  // an alignment of 16 gives (24 + 15) / 16 * 16 = 32.
  auto* box = static_cast<ObjectHandle*>(lua_newuserdata(L, kRoomOffset + room));
  box->tag = ObjectHandle::kTag;
  box->object = nullptr;
  box->owned = local ? ObjectHandle::kLocal : ObjectHandle::kSystem;
  box->classId = 0;
  box->classRef = classRef;
  // The metatable comes after the fields, so a "__gc" handler finds them set, with a null object
  // until the caller stores one.
  lua_rawgeti(L, LUA_REGISTRYINDEX, classRef);
  lua_setmetatable(L, -2);
  return box;
}

void* boxRoom(ObjectHandle* box) { return reinterpret_cast<std::byte*>(box) + kRoomOffset; }

bool isBox(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(ObjectHandle)) return false;
  return static_cast<const ObjectHandle*>(lua_touserdata(L, index))->tag == ObjectHandle::kTag;
}

ObjectHandle* toBox(lua_State* L, int index) {
  // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
  // stack level.
  if (!isBox(L, index) || !lua_getmetatable(L, index)) return nullptr;
  pushClassSet(L);
  lua_pushvalue(L, -2);
  lua_rawget(L, -2);
  bool registered = lua_toboolean(L, -1);
  // Takes off the lookup result, the set and the metatable, after which a negative index again
  // means the caller's value in the read below.
  lua_pop(L, 3);
  return registered ? static_cast<ObjectHandle*>(lua_touserdata(L, index)) : nullptr;
}

ObjectHandle* checkBox(lua_State* L, int index) {
  ObjectHandle* box = toBox(L, index);
  if (!box) luaL_typerror(L, index, kBoxName);
  return box;
}

ObjectHandle* toBoxOf(lua_State* L, int index, int classRef) {
  if (!isBox(L, index)) return nullptr;
  auto* box = static_cast<ObjectHandle*>(lua_touserdata(L, index));
  // References of unregistered classes are negative (LUA_NOREF) and match no box, even one that
  // carries the same negative number.
  return classRef >= 0 && box->classRef == classRef ? box : nullptr;
}

ObjectHandle* checkBoxOf(lua_State* L, int index, int classRef, const char* className) {
  ObjectHandle* box = toBoxOf(L, index, classRef);
  if (!box) luaL_typerror(L, index, className);
  return box;
}

void registerLocalPointerFunctions(lua_State* L) {
  setGlobalFunction(L, "toVoidPtr", toVoidPtr);
  setGlobalFunction(L, "makeLocalPtr", makeLocalPtr);
  setGlobalFunction(L, "isLocalPtr", isLocalPtr);
  setGlobalFunction(L, "tolua_dropLocalPtr", dropLocalPtr);
}

}  // namespace lua::wrap
