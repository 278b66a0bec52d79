#pragma once

#include <lua.hpp>

namespace lua::pickle {

// Deepest table nesting "pickle_load" follows.
inline constexpr int kMaxNesting = 64;

// The global "pickle_load" (reader box): one value of the binary pickle
// format, in the full or the compact form. Anything malformed raises a Lua
// error: counts that are NaN, negative, not whole or too large for the bytes
// left, texts without NUL, nesting past kMaxNesting, NaN keys.
void registerPickleLoad(lua_State* L);

}  // namespace lua::pickle
