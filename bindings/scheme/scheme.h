#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <lua.hpp>

#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "script/lua/wrap/object_handle.h"
#include "script/lua/wrap/registration.h"

// What the generated bindings share: reading arguments, pushing results,
// handles of program objects, member lookup, and the root's chunks and
// namespace chains. Script numbers cross here as floats, as the design's
// single-precision interpreter had them.
namespace bindings::scheme {

// Arguments are read from the top; when fewer values than declared were
// given, nils are put below them, so that no index reaches below the call's
// own values (into the caller's frame, or past the bottom of a coroutine's
// stack). A method's self is read before.
inline void padArguments(lua_State* L, int count) {
  for (int top = lua_gettop(L); top < count; ++top) {
    lua_pushnil(L);
    lua_insert(L, 1);
  }
}

// Arguments, read by the stack index the binding computes (from the top).
float toFloat(lua_State* L, int index);
// Through float, truncated toward zero in 64 bits; NaN and values past
// 64 bits give 0, which are their low bits.
std::int64_t toInt64(lua_State* L, int index);
// Cut to the type's width, keeping the low bits.
template <typename Int>
Int toInteger(lua_State* L, int index) {
  return static_cast<Int>(toInt64(L, index));
}
bool toBool(lua_State* L, int index);
// Null for nil and for anything but a string or a number.
const char* toString(lua_State* L, int index);

// Results.
void pushFloat(lua_State* L, float value);
void pushSigned(lua_State* L, std::int32_t value);
void pushUnsigned(lua_State* L, std::uint32_t value);
void pushBool(lua_State* L, std::uint8_t value);
// Null pushes nil.
void pushString(lua_State* L, const char* text);
// A light user data; null pushes nil.
void pushPointer(lua_State* L, const void* pointer);

// Pushes a handle of the object with the class table behind classRef as
// metatable (none while the class is not registered), or nil for null.
void pushObject(lua_State* L, void* object, std::uint8_t owned, int classRef, std::uint32_t classId);
// The handle at the index; null for nil where allowNil. Anything else that is
// no handle, and a handle whose object was deleted, raise a script error
// naming the binding.
lua::wrap::ObjectHandle* toHandle(lua_State* L, int index, const char* binding, bool allowNil);
[[noreturn]] void wrongClass(lua_State* L, int index, const char* binding, const char* className);
// A handle whose object its class's liveness check no longer finds (one the
// program destroyed behind the script's back).
[[noreturn]] void goneObject(lua_State* L, int index, const char* binding, const char* className);

// A class's liveness check, taking the object alone or the state too (for
// objects known per script state).
template <typename T>
bool isLive(lua_State*, bool (*live)(T*), std::type_identity_t<T>* object) {
  return live(object);
}
template <typename T>
bool isLive(lua_State* L, bool (*live)(lua_State*, T*), std::type_identity_t<T>* object) {
  return live(L, object);
}

// "new" and "new_local": the handle first, so that a memory error leaks no
// object; nil when the object cannot be allocated. The constructor takes the
// arguments the binding read (null for none); the new handle is on top of L
// while it runs.
int newObject(lua_State* L, int classRef, std::uint32_t classId, std::uint8_t owned,
              void* (*construct)(lua_State*, void*), void* arguments);
// "delete" on the handle at 1 of exactly the class: destroys a system-owned
// object and clears the handle; nothing for a local one; a script error for
// a program-owned or foreign one, and for one whose object the class's
// liveness check (null: none) no longer finds.
int deleteObject(lua_State* L, std::uint32_t classId, const char* binding, const char* className,
                 void (*destroy)(void*), bool (*alive)(lua_State*, void*) = nullptr);
// "__gc": destroys the object of a local handle of exactly the class, unless
// the liveness check no longer finds it; raises nothing.
int collectObject(lua_State* L, std::uint32_t classId, void (*destroy)(void*),
                  bool (*alive)(lua_State*, void*) = nullptr);
// "__gc" of a counted class: lets go of the reference a handle of exactly the
// class holds; raises nothing.
int releaseObject(lua_State* L, std::uint32_t classId, void (*release)(void*));

// Objects the bindings construct live in the system default pool.
template <typename T>
void destroy(T* object) {
  mem::deleteFromPool(object, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

// The key at the index as text: a string, or a number turned into its text;
// null for anything else. Inline, as every member lookup starts here.
inline const char* key(lua_State* L, int index, std::size_t* length) { return lua_tolstring(L, index, length); }
// lua::wrap::nameHash up to the key's first zero byte.
inline std::uint32_t hashKey(const char* key) {
  std::uint32_t h = 0;
  for (; *key; ++key) h = h * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(*key)));
  return h;
}
inline bool sameName(const char* key, std::size_t length, const char* name, std::size_t nameLength) {
  return length == nameLength && std::memcmp(key, name, length) == 0;
}

// lua::wrap::beginNamespace, raising a script error when the name holds no table.
void openNamespace(lua_State* L, const char* name, std::size_t length);
// Compiles and runs an embedded chunk in a protected call with traceback;
// a failure goes to the state's error report.
void runChunk(lua_State* L, const char* text, std::size_t size, const char* name);
// Gives the dotted namespace (the globals for "") the chain functions as
// "__index" and "__newindex" of its metatable; null ones are left alone.
void setNamespaceChain(lua_State* L, const char* dotted, lua_CFunction index, lua_CFunction newIndex);

}  // namespace bindings::scheme
