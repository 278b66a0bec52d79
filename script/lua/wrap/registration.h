#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include <lua.hpp>

// Opening modules, namespaces and classes as Lua tables and registering C
// functions in them. A class table is its own metatable and joins the set of
// registered classes, by which the boxes of system objects are recognised.
namespace lua::wrap {

// Pushes the globals table and makes it its own metatable.
void beginGlobalModule(lua_State* L);
// Opens the named table inside the table on top (creating it with an empty
// metatable of its own) and leaves it on top.
void beginNamespace(lua_State* L, const char* name, std::size_t length);
void beginNamespace(lua_State* L, const char* name);
// Creates a class table under the name in the table on top, replacing any
// earlier one, and leaves it on top.
void beginClass(lua_State* L, const char* name, std::size_t length);
void beginClass(lua_State* L, const char* name);
// Stores the function under the name in the table on top; returns its registry reference.
int registerMethod(lua_State* L, const char* name, std::size_t length, lua_CFunction function);
int registerMethod(lua_State* L, const char* name, lua_CFunction function);
// Stores the function under the name in the metatable of the table on top.
void setMetamethod(lua_State* L, const char* name, std::size_t length, lua_CFunction function);
void setMetamethod(lua_State* L, const char* name, lua_CFunction function);

// A C function registered under a name, and where its registry reference goes.
struct Function {
  const char* name;
  lua_CFunction function;
  int* ref;
};

// registerMethod for each function, in order, into the table on top.
void registerMethods(lua_State* L, std::span<const Function> functions);

// A whole class binding in the registration order of the bindings: the
// namespaces below the globals, the class, its "__gc" (when given), its
// functions, "__index" and "__newindex" (when given). Leaves the stack as it
// was and returns the class table's registry reference.
struct ClassBinding {
  std::initializer_list<const char*> namespaces;
  const char* name;
  lua_CFunction gc;
  std::span<const Function> functions;
  lua_CFunction index;
  lua_CFunction newIndex;
};
int registerClass(lua_State* L, const ClassBinding& binding);

// Pushes the set of registered class tables (weak keys).
void pushClassSet(lua_State* L);

// The member-name hash of the generated __index handlers: h = h * 31 + c
// over the bytes as signed characters, modulo 2^32.
constexpr std::uint32_t nameHash(std::string_view name) {
  std::uint32_t h = 0;
  for (char c : name) h = h * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return h;
}

// One name an __index handler answers: the registered function behind `ref`.
struct Member {
  std::string_view name;
  std::uint32_t hash;
  const int* ref;
};

constexpr Member member(std::string_view name, const int* ref) { return Member{name, nameHash(name), ref}; }

// Looks the string key at `keyIndex` up among the members by hash, then by
// the whole name; pushes the function and returns 1, or returns 0.
int pushMember(lua_State* L, int keyIndex, const Member* members, std::size_t count);
// The member the key names, or null.
const Member* findMember(lua_State* L, int keyIndex, const Member* members, std::size_t count);

}  // namespace lua::wrap
