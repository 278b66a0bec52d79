/*
 * Supplies the objects that the binding tests hand to scripts: some owned by the program, others
 * allocated from the system default pool. Tracked objects are also listed per Lua state;
 * makeTracked adds the entry, isTracked looks it up, and forgetTracked strikes it from the lists
 * without deleting the object.
 */
#include "bindings/tests/counting.h"

#include <map>
#include <set>

#include "bindings/tests/counting_adapters.h"
#include "core/mem/allocation.h"

namespace bindingtest {

Counted gSingleton;
Special gSpecial;
Hidden gHidden;
Token gToken;
Counted* gCurrent = nullptr;

Counted* makeCounted() {
  mem::PoolRef pool = mem::getSystemDefaultPool();
  return new (MEM_NEW_IN(pool), 16) Counted;
}

namespace {
std::map<lua_State*, std::set<Tracked*>> gTracked;
}

Tracked* makeTracked(lua_State* L, int count) {
  if (count < 0) return nullptr;
  mem::PoolRef pool = mem::getSystemDefaultPool();
  auto* object = new (MEM_NEW_IN(pool), 16) Tracked;
  if (!object) return nullptr;
  object->count = count;
  gTracked[L].insert(object);
  return object;
}

bool isTracked(lua_State* L, Tracked* object) {
  // find, unlike operator[], adds no empty set for an unknown state.
  auto it = gTracked.find(L);
  return it != gTracked.end() && it->second.count(object) != 0;
}

void forgetTracked(Tracked* object) {
  for (auto& [state, objects] : gTracked) objects.erase(object);
}

int describeCounted(lua_State* L, Counted* self) {
  lua_pushnumber(L, self->count);
  lua_pushstring(L, self->name);
  return 2;
}

}  // namespace bindingtest
