#pragma once

#include <cstdint>

#include <lua.hpp>

// The base functions every state has before any binding runs: the module
// "bitops" and the globals "isVoidPtrNull", "color" and "sum". Each keeps the
// registry reference of its function, renewed in every new state.
namespace lua::wrap {

void registerBitops(lua_State* L);
void registerIsVoidPtrNull(lua_State* L);
void registerColor(lua_State* L);
void registerSum(lua_State* L);

// Namespace getters for the bindings' "__index" chains, the key on top:
// the bitops functions, and the globals "isVoidPtrNull", "color" and "sum".
// Each pushes the function and answers 1, or answers 0.
int bitopsGetter(lua_State* L);
int globalFunctionsGetter(lua_State* L);

// A script number as a signed 32-bit integer: truncated toward zero, taken
// modulo 2^32 beyond that range, 0 for NaN.
std::int32_t toInt32(lua_Number value);

}  // namespace lua::wrap
