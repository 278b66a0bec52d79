/*
 * Implements the bit operations, the null test, the colour packing and the byte sum as C functions
 * and stores them in a state's globals. Each registration writes the function's registry reference
 * into a variable here, and the member tables point at these variables, so a getter finds the name
 * in C++ and pushes the function by reference. The variables serve one state at a time, the one
 * registered last.
 */
#include "script/lua/wrap/base_functions.h"

#include <cmath>
#include <iterator>

#include "script/lua/wrap/registration.h"

namespace lua::wrap {

namespace {

int gOrRef = LUA_NOREF;
int gAndRef = LUA_NOREF;
int gNotRef = LUA_NOREF;
int gXorRef = LUA_NOREF;
int gIsVoidPtrNullRef = LUA_NOREF;
int gColorRef = LUA_NOREF;
int gSumRef = LUA_NOREF;

const Member kBitops[] = {member("OR", &gOrRef), member("AND", &gAndRef), member("NOT", &gNotRef),
                          member("XOR", &gXorRef)};
const Member kGlobals[] = {member("isVoidPtrNull", &gIsVoidPtrNullRef), member("color", &gColorRef),
                           member("sum", &gSumRef)};

// Arguments are read from the top: the last argument is the last value.
std::int32_t intArg(lua_State* L, int fromTop) { return toInt32(lua_tonumber(L, fromTop)); }

// The value passes through float, so beyond 2^24 low bits are rounded: 16777217 reaches the script
// as 16777216.
void pushInt(lua_State* L, std::int32_t value) { lua_pushnumber(L, static_cast<float>(value)); }

int bitOr(lua_State* L) {
  pushInt(L, intArg(L, -2) | intArg(L, -1));
  return 1;
}

int bitAnd(lua_State* L) {
  pushInt(L, intArg(L, -2) & intArg(L, -1));
  return 1;
}

int bitXor(lua_State* L) {
  pushInt(L, intArg(L, -2) ^ intArg(L, -1));
  return 1;
}

int bitNot(lua_State* L) {
  pushInt(L, ~intArg(L, -1));
  return 1;
}

int isVoidPtrNull(lua_State* L) {
  int type = lua_type(L, -1);
  // A full user data counts as not null without a look at its contents; nil, numbers, strings and
  // tables count as null.
  bool null = (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA) ||
              (type == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == nullptr);
  lua_pushboolean(L, null);
  return 1;
}

int color(lua_State* L) {
  auto a = static_cast<std::uint32_t>(intArg(L, -4));
  auto r = static_cast<std::uint32_t>(intArg(L, -3));
  auto g = static_cast<std::uint32_t>(intArg(L, -2));
  auto b = static_cast<std::uint32_t>(intArg(L, -1));
  // color(1, 2, 3, 4) gives ((1 * 256 + 2) * 256 + 3) * 256 + 4 = 16909060. Components are not
  // masked, so one above 255 carries into its neighbour; unsigned arithmetic wraps modulo 2^32.
  lua_pushnumber(L, static_cast<float>(((a * 256u + r) * 256u + g) * 256u + b));
  return 1;
}

// Never past the text: a count beyond its length sums what there is.
int sum(lua_State* L) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -2, &length);
  std::int32_t count = intArg(L, -1);
  std::int32_t total = 0;
  // The sign of the count is tested before the cast, which would turn a negative count into a huge
  // one. Bytes add as signed values: 0xFF counts as -1.
  for (std::size_t i = 0; text && count > 0 && i < length && i < static_cast<std::size_t>(count); ++i)
    total += static_cast<signed char>(text[i]);
  pushInt(L, total);
  return 1;
}

void registerGlobal(lua_State* L, const char* name, lua_CFunction function, int* ref) {
  beginGlobalModule(L);
  *ref = registerMethod(L, name, function);
  lua_pop(L, 1);
}

}  // namespace

std::int32_t toInt32(lua_Number value) {
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<std::int32_t>(t);
  // 3000000000 stays as it is under fmod and becomes -1294967296 as a signed value; -3000000000
  // keeps its sign in fmod, so 2^32 is added, giving 1294967296.
  double wrapped = std::fmod(t, 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(wrapped));
}

void registerBitops(lua_State* L) {
  beginGlobalModule(L);
  beginNamespace(L, "bitops");
  const Function functions[] = {
      {"OR", bitOr, &gOrRef}, {"AND", bitAnd, &gAndRef}, {"NOT", bitNot, &gNotRef}, {"XOR", bitXor, &gXorRef}};
  registerMethods(L, functions);
  lua_pop(L, 2);
}

int bitopsGetter(lua_State* L) { return pushMember(L, lua_gettop(L), kBitops, std::size(kBitops)); }

int globalFunctionsGetter(lua_State* L) { return pushMember(L, lua_gettop(L), kGlobals, std::size(kGlobals)); }

void registerIsVoidPtrNull(lua_State* L) { registerGlobal(L, "isVoidPtrNull", isVoidPtrNull, &gIsVoidPtrNullRef); }

void registerColor(lua_State* L) { registerGlobal(L, "color", color, &gColorRef); }

void registerSum(lua_State* L) { registerGlobal(L, "sum", sum, &gSumRef); }

}  // namespace lua::wrap
