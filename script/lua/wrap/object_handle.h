#pragma once

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

// A system object inside Lua: a full user data holding the object's pointer
// and who owns it, whose metatable is its class table. A local object belongs
// to the script (its class's __gc deletes it); a system one is the script's
// to "delete"; a program one is the program's alone.
// A box is known by its tag, never by its metatable, which a script may change
// (debug.setmetatable); no script writes a box's bytes, and no plain block
// of a box's size is given to scripts.
namespace lua::wrap {

struct ObjectHandle {
  static constexpr std::uint32_t kTag = 0x786F4276;  // "vBox"
  // Values of `owned`.
  static constexpr std::uint8_t kSystem = 0;
  static constexpr std::uint8_t kLocal = 1;
  static constexpr std::uint8_t kProgram = 2;

  std::uint32_t tag;
  // The class the box was made for.
  std::int32_t classRef;
  void* object;
  std::uint8_t owned;
  // The generated bindings' number of the class, known even where the class
  // was never registered (0 for the built-in classes).
  std::uint32_t classId;
};

// Pushes a box with the class behind `classRef` as metatable; nil for a null
// object. Returns the box, or null when nil was pushed.
ObjectHandle* pushBox(lua_State* L, void* object, bool local, int classRef);
// Pushes a box of the class with no object yet, with `room` bytes behind it
// (aligned for any object) for an object that lives and dies with the box.
ObjectHandle* newBox(lua_State* L, bool local, int classRef, std::size_t room = 0);
// The room of a box made with some.
void* boxRoom(ObjectHandle* box);
// Whether the value at the index is a box of any class.
bool isBox(lua_State* L, int index);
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
