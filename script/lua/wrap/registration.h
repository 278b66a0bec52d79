#pragma once

#include <bit>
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

// Keeps the name alive in L's state for as long as the state lives and
// returns its bytes there. Lua interns its strings, so while the name lives
// every string of its text in that state is this one: the address alone
// tells the text.
const char* keepName(lua_State* L, const char* name, std::size_t length);

namespace detail {
// Moves on whenever a state that kept names closes: the addresses it gave
// out may then hold other texts.
inline std::uint32_t gKeptNamesEpoch = 1;
struct KeptName {
  const char* name;
  int member;
};
}  // namespace detail

// A dispatcher's memo of its members' kept names by address, so that a key
// met again needs neither hashing nor comparing. It knows the names of the
// state that registered the class last, while that state lives; any other
// key misses and takes the lookup by hash.
template <std::size_t kSlots>
class KeyMemo {
  static_assert(kSlots >= 2 && std::has_single_bit(kSlots));

 public:
  // Forgets the names of any earlier state.
  void reset() {
    epoch_ = detail::gKeptNamesEpoch;
    used_ = 0;
    for (detail::KeptName& slot : slots_) slot = {nullptr, -1};
  }
  // Keeps the name in L's state as the given member's. A slot always stays
  // free, which ends every probe; past that the name is only looked up by hash.
  void keep(lua_State* L, const char* name, std::size_t length, int member) {
    if (used_ + 1 >= kSlots) return;
    const char* kept = keepName(L, name, length);
    std::size_t i = slotOf(kept);
    while (slots_[i].name) i = (i + 1) % kSlots;
    slots_[i] = {kept, member};
    ++used_;
  }
  // The member whose name the key is, or -1 when the memo does not know it.
  int find(const char* key) const {
    if (epoch_ != detail::gKeptNamesEpoch) return -1;
    for (std::size_t i = slotOf(key);; i = (i + 1) % kSlots) {
      if (slots_[i].name == key || !slots_[i].name) return slots_[i].member;
    }
  }

 private:
  static std::size_t slotOf(const char* key) {
    constexpr int kShift = 64 - std::countr_zero(kSlots);
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> kShift);
  }

  std::uint32_t epoch_ = 0;
  std::size_t used_ = 0;
  detail::KeptName slots_[kSlots] = {};
};

// Resets the memo and keeps the names in it, numbered by position.
template <std::size_t kSlots>
void keepNames(lua_State* L, std::span<const std::string_view> names, KeyMemo<kSlots>& memo) {
  memo.reset();
  for (std::size_t i = 0; i < names.size(); ++i) memo.keep(L, names[i].data(), names[i].size(), static_cast<int>(i));
}
template <std::size_t kSlots>
void keepMembers(lua_State* L, std::span<const Member> members, KeyMemo<kSlots>& memo) {
  memo.reset();
  for (std::size_t i = 0; i < members.size(); ++i)
    memo.keep(L, members[i].name.data(), members[i].name.size(), static_cast<int>(i));
}

// pushMember through the memo the members were kept in.
template <std::size_t kSlots>
int pushMember(lua_State* L, int keyIndex, std::span<const Member> members, const KeyMemo<kSlots>& memo) {
  if (lua_type(L, keyIndex) != LUA_TSTRING) return 0;
  int m = memo.find(lua_tostring(L, keyIndex));
  if (m < 0) return pushMember(L, keyIndex, members.data(), members.size());
  lua_rawgeti(L, LUA_REGISTRYINDEX, *members[static_cast<std::size_t>(m)].ref);
  return 1;
}

}  // namespace lua::wrap
