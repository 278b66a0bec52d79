/*
 * Tracks which props each Lua state was handed, so that a handle can be checked without following
 * its pointer. The sets live as userdata in their states' registries and are also chained from
 * gPropSets. watchProps must run before handOut, since without a set nothing is recorded and
 * liveProp answers false. When a prop is destroyed, the hook forgetProp walks the chain and erases
 * it from each set.
 */
#include "bindings/world/prop_adapters.h"

#include <new>
#include <unordered_set>

#include "core/mem/allocation.h"
#include "game/render/render_settings.h"

namespace bindings::world {

namespace {

// One state's props, on the list of every open state's sets (main thread only).
struct PropSet {
  std::unordered_set<game::EnvironmentObject*> props;
  PropSet* previous = nullptr;
  PropSet* next = nullptr;
};

PropSet* gPropSets = nullptr;
// Only the address matters, as a registry key that no other object shares; the value is not read.
const char gPropSetKey = 0;

void forgetProp(game::EnvironmentObject* prop) {
  for (PropSet* set = gPropSets; set; set = set->next) set->props.erase(prop);
}

// Lua finalizes in reverse order of creation, so the handles made after the
// set are collected first; anything later finds no set.
int closePropSet(lua_State* L) {
  auto* set = static_cast<PropSet*>(lua_touserdata(L, 1));
  lua_pushlightuserdata(L, const_cast<char*>(&gPropSetKey));
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  // With sets A, B, C in the chain, closing B joins A to C; closing A, which has no previous,
  // makes B the head.
  if (set->previous) set->previous->next = set->next;
  else gPropSets = set->next;
  if (set->next) set->next->previous = set->previous;
  set->~PropSet();
  return 0;
}

PropSet* propSetOf(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&gPropSetKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // Without a set the lookup yields nil, for which lua_touserdata answers null.
  auto* set = static_cast<PropSet*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return set;
}

}  // namespace

void watchProps(lua_State* L) {
  if (propSetOf(L)) return;
  game::EnvironmentObject::setDestroyHook(forgetProp);
  // The key waits on the stack below the userdata until lua_rawset takes both.
  lua_pushlightuserdata(L, const_cast<char*>(&gPropSetKey));
  auto* set = new (lua_newuserdata(L, sizeof(PropSet))) PropSet;
  lua_newtable(L);
  lua_pushcfunction(L, closePropSet);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  set->next = gPropSets;
  if (gPropSets) gPropSets->previous = set;
  gPropSets = set;
}

game::EnvironmentObject* handOut(lua_State* L, game::EnvironmentObject* prop) {
  PropSet* set = propSetOf(L);
  // A prop handed out twice is held once, so propsHandedOut counts distinct props.
  if (prop && set) set->props.insert(prop);
  return prop;
}

bool liveProp(lua_State* L, game::EnvironmentObject* prop) {
  PropSet* set = propSetOf(L);
  return set && set->props.count(prop) != 0;
}

std::size_t propsHandedOut(lua_State* L) {
  PropSet* set = propSetOf(L);
  return set ? set->props.size() : 0;
}

game::EnvironmentObject* newProp(lua_State* L, const game::EnvironmentEntry* proto) {
  if (!proto) return nullptr;
  mem::PoolRef pool = mem::getSystemDefaultPool();
  return handOut(L, new (MEM_NEW_IN(pool), 16) game::EnvironmentObject(proto, false, true));
}

void placeProp(game::EnvironmentObject& prop, const vmrk::MARKER_DESCR* marker) {
  if (marker) prop.setTransformFromMarker(marker->matrix);
}

void setRenderSetting(int preset) {
  if (game::RenderSettings* settings = game::RenderSettings::get()) settings->setRenderSetting(preset);
}

}  // namespace bindings::world
