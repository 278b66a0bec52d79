#include "bindings/tests/counting.h"

#include "bindings/tests/counting_adapters.h"
#include "core/mem/allocation.h"

namespace bindingtest {

Counted gSingleton;
Special gSpecial;
Hidden gHidden;
Counted* gCurrent = nullptr;

Counted* makeCounted() {
  mem::PoolRef pool = mem::getSystemDefaultPool();
  return new (MEM_NEW_IN(pool), 16) Counted;
}

int describeCounted(lua_State* L, Counted* self) {
  lua_pushnumber(L, self->count);
  lua_pushstring(L, self->name);
  return 2;
}

}  // namespace bindingtest
