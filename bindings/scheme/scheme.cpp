/*
 * Moves numbers, texts and object handles between the Lua stack and the program, and sets up
 * namespaces and chunks. makeHandle fills a user data box with the object, its owner kind and its
 * class, and toHandle reads it back. The owner kind decides who destroys: deleteObject refuses
 * program objects and leaves local ones to collectObject. Whichever function lets an object go
 * clears the handle first, so the same handle cannot let it go twice.
 */
#include "bindings/scheme/scheme.h"

#include <cmath>
#include <string>

#include "core/log/log_level.h"
#include "script/lua/system/log_output.h"
#include "script/lua/vm/state.h"

namespace bindings::scheme {

namespace {

using lua::wrap::ObjectHandle;

// 2 to the 63rd, the first float too large for a signed 64-bit integer; converting it or anything
// above would be undefined.
constexpr float kTwoTo63 = 9223372036854775808.0f;

// Turns an index from the top into one from the bottom: with three values, -1 gives 3.
// Pseudo-indices such as LUA_REGISTRYINDEX must not be passed, as they would be counted like stack
// slots.
int absoluteIndex(lua_State* L, int index) { return index > 0 ? index : lua_gettop(L) + index + 1; }

// Leaves the new handle on top of the stack. lua_newuserdata does not clear its memory, so all
// fields are set before the metatable is attached and a "__gc" can see them.
ObjectHandle* makeHandle(lua_State* L, void* object, std::uint8_t owned, int classRef, std::uint32_t classId) {
  auto* box = static_cast<ObjectHandle*>(lua_newuserdata(L, sizeof(ObjectHandle)));
  box->tag = ObjectHandle::kTag;
  box->classRef = classRef;
  box->object = object;
  box->owned = owned;
  box->classId = classId;
  // A class never registered leaves the handle bare; so does a stale
  // reference that no longer names a table.
  lua_rawgeti(L, LUA_REGISTRYINDEX, classRef);
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
  return box;
}

}  // namespace

// A value that is no number reads as 0. Whole numbers above 16777216 may be rounded: 16777217
// becomes 16777216.
float toFloat(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

std::int64_t toInt64(lua_State* L, int index) {
  float value = toFloat(L, index);
  // Written as a negated comparison because NaN fails every comparison and so lands here as well.
  if (!(std::fabs(value) < kTwoTo63)) return 0;
  return static_cast<std::int64_t>(value);
}

bool toBool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

const char* toString(lua_State* L, int index) {
  int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return nullptr;
  // For a number, lua_tostring changes the stack slot itself into a string. The pointer is good
  // only while that string stays reachable, for example on the stack.
  return lua_tostring(L, index);
}

void pushFloat(lua_State* L, float value) { lua_pushnumber(L, value); }
void pushSigned(lua_State* L, std::int32_t value) { lua_pushnumber(L, static_cast<float>(value)); }
void pushUnsigned(lua_State* L, std::uint32_t value) { lua_pushnumber(L, static_cast<float>(value)); }
void pushBool(lua_State* L, std::uint8_t value) { lua_pushboolean(L, value != 0); }

void pushString(lua_State* L, const char* text) {
  if (text)
    lua_pushstring(L, text);
  else
    lua_pushnil(L);
}

void pushPointer(lua_State* L, const void* pointer) {
  if (pointer)
    lua_pushlightuserdata(L, const_cast<void*>(pointer));
  else
    lua_pushnil(L);
}

void pushObject(lua_State* L, void* object, std::uint8_t owned, int classRef, std::uint32_t classId) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  makeHandle(L, object, owned, classRef, classId);
}

ObjectHandle* toHandle(lua_State* L, int index, const char* binding, bool allowNil) {
  // Fixed before use so that messages name a real argument position: -1 in a call with two values
  // is reported as #2.
  int at = absoluteIndex(L, index);
  if (allowNil && lua_isnil(L, at)) return nullptr;
  if (!lua::wrap::isBox(L, at))
    luaL_error(L, "%s: bad argument #%d (a handle expected, got %s)", binding, at, luaL_typename(L, at));
  auto* box = static_cast<ObjectHandle*>(lua_touserdata(L, at));
  if (!box->object) luaL_error(L, "%s: bad argument #%d (its object was deleted)", binding, at);
  return box;
}

void wrongClass(lua_State* L, int index, const char* binding, const char* className) {
  luaL_error(L, "%s: bad argument #%d (a %s expected, got a handle of another class)", binding,
             absoluteIndex(L, index), className);
  // luaL_error never returns but is declared to return int; this line lets the function keep its
  // [[noreturn]] promise.
  __builtin_unreachable();
}

void goneObject(lua_State* L, int index, const char* binding, const char* className) {
  luaL_error(L, "%s: bad argument #%d (the %s of this handle was destroyed)", binding, absoluteIndex(L, index),
             className);
  __builtin_unreachable();
}

int newObject(lua_State* L, int classRef, std::uint32_t classId, std::uint8_t owned,
              void* (*construct)(lua_State*, void*), void* arguments) {
  // The object is null while construct runs. If construct raises, the abandoned handle is
  // harmless, since collectObject and releaseObject skip a handle without an object.
  ObjectHandle* box = makeHandle(L, nullptr, owned, classRef, classId);
  box->object = construct(L, arguments);
  if (!box->object) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  return 1;
}

int deleteObject(lua_State* L, std::uint32_t classId, const char* binding, const char* className,
                 void (*destroy)(void*), bool (*alive)(lua_State*, void*)) {
  ObjectHandle* box = toHandle(L, 1, binding, false);
  // The class is compared before alive or destroy sees the object, because both take an untyped
  // pointer and would treat a foreign object as their own class.
  if (box->classId != classId) wrongClass(L, 1, binding, className);
  if (alive && !alive(L, box->object)) goneObject(L, 1, binding, className);
  if (box->owned == ObjectHandle::kProgram)
    luaL_error(L, "%s: the program owns this %s; a script cannot delete it", binding, className);
  // A local object stays until its handle is collected, so the handle remains usable after this
  // call.
  if (box->owned == ObjectHandle::kLocal) return 0;
  void* object = box->object;
  // Cleared before destroy runs, so that a later use of the handle, even from inside destroy,
  // raises in toHandle instead of reaching the freed object.
  box->object = nullptr;
  destroy(object);
  return 0;
}

// Runs during garbage collection, so a value that does not fit ends in a quiet return where
// deleteObject would raise.
int collectObject(lua_State* L, std::uint32_t classId, void (*destroy)(void*), bool (*alive)(lua_State*, void*)) {
  if (!lua::wrap::isBox(L, 1)) return 0;
  auto* box = static_cast<ObjectHandle*>(lua_touserdata(L, 1));
  if (box->classId != classId || box->owned != ObjectHandle::kLocal || !box->object) return 0;
  if (alive && !alive(L, box->object)) return 0;
  void* object = box->object;
  box->object = nullptr;
  destroy(object);
  return 0;
}

int releaseObject(lua_State* L, std::uint32_t classId, void (*release)(void*)) {
  if (!lua::wrap::isBox(L, 1)) return 0;
  auto* box = static_cast<ObjectHandle*>(lua_touserdata(L, 1));
  // The owner kind is not looked at, unlike in collectObject: a counted handle gives back its
  // reference whoever made the object.
  if (box->classId != classId || !box->object) return 0;
  void* object = box->object;
  box->object = nullptr;
  release(object);
  return 0;
}

void runChunk(lua_State* L, const char* text, std::size_t size, const char* name) {
  // The leading "=" makes Lua show the name as it stands in messages, instead of treating it as
  // source text.
  std::string chunkName = std::string("=") + name;
  if (lua::vm::State* state = lua::vm::State::fromLua(L)) {
    if (state->loadBuffer(text, size, chunkName.c_str())) state->pcall(L, 0, 0);
    return;
  }
  // Used when no State belongs to L: the chunk then runs in a plain protected call without a
  // traceback, and a failure leaves its error value on top to be logged and popped.
  if (luaL_loadbuffer(L, text, size, chunkName.c_str()) == 0 && lua_pcall(L, 0, 0, 0) == 0) return;
  // An error value can be a table or nil, which has no text; the chunk's name is logged in its
  // place.
  lua::system::writeLog(vel::MSG_ERROR, lua_isstring(L, -1) ? lua_tostring(L, -1) : name);
  lua_pop(L, 1);
}

void openNamespace(lua_State* L, const char* name, std::size_t length) {
  lua::wrap::beginNamespace(L, name, length);
  // On success the namespace table stays on the stack, and the caller has to pop it.
  if (!lua_istable(L, -1)) luaL_error(L, "the namespace %s is taken by a %s", name, luaL_typename(L, -1));
}

void setNamespaceChain(lua_State* L, const char* dotted, lua_CFunction index, lua_CFunction newIndex) {
  lua::wrap::beginGlobalModule(L);
  // Counts the tables left on the stack, beginning with the globals. "np.trophy" ends at 3, and
  // the final pop removes exactly these; "" skips the loop and stays at 1.
  int levels = 1;
  for (const char* part = dotted; *part;) {
    const char* dot = std::strchr(part, '.');
    std::size_t length = dot ? static_cast<std::size_t>(dot - part) : std::strlen(part);
    openNamespace(L, part, length);
    ++levels;
    // Steps over the name and its dot: from "np.trophy" it moves 2 + 1 characters to "trophy". The
    // last name has no dot, so part stops on the closing zero.
    part += length + (dot ? 1 : 0);
  }
  if (!lua_getmetatable(L, -1)) {
    lua_newtable(L);
    lua_setmetatable(L, -2);
  } else {
    // An existing metatable is kept with its other entries; only the copy that lua_getmetatable
    // pushed is dropped.
    lua_pop(L, 1);
  }
  if (index) lua::wrap::setMetamethod(L, "__index", index);
  if (newIndex) lua::wrap::setMetamethod(L, "__newindex", newIndex);
  lua_pop(L, levels);
}

}  // namespace bindings::scheme
