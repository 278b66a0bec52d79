#pragma once

#include <cstdint>

#include <lua.hpp>

// A system object inside Lua: a full user data holding the object's pointer
// and the local flag, whose metatable is its class table. A local object
// belongs to the script (its class's __gc deletes it), any other to the system.
namespace lua::wrap {

struct ObjectHandle {
  void* object;
  bool local;
  // The class the box was made for: a script may change a user data's
  // metatable (debug.setmetatable), never this.
  std::int32_t classRef;
};

// Pushes a box with the class behind `classRef` as metatable; nil for a null
// object. Returns the box, or null when nil was pushed.
ObjectHandle* pushBox(lua_State* L, void* object, bool local, int classRef);
// Pushes a box of the class with no object yet.
ObjectHandle* newBox(lua_State* L, bool local, int classRef);
// The box at the index when it is one of a registered class, else null.
ObjectHandle* toBox(lua_State* L, int index);
// The same, raising Lua's argument error otherwise.
ObjectHandle* checkBox(lua_State* L, int index);
// The box at the index when it was made for the class behind `classRef`, else null.
ObjectHandle* toBoxOf(lua_State* L, int index, int classRef);
// A box made for the class behind `classRef`, raising the argument error otherwise.
ObjectHandle* checkBoxOf(lua_State* L, int index, int classRef, const char* className);

// "toVoidPtr", "makeLocalPtr", "isLocalPtr" and "tolua_dropLocalPtr".
void registerLocalPointerFunctions(lua_State* L);

}  // namespace lua::wrap
