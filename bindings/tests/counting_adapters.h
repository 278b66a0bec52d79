#pragma once

#include <lua.hpp>

#include "bindings/tests/counting.h"

namespace bindingtest {

// "describe": the count and the name as two results.
int describeCounted(lua_State* L, Counted* self);

}  // namespace bindingtest
