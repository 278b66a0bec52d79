/*
 * Rebuilds one Lua value from a reader's buffer by recursive descent. Each value is a label text
 * followed by a payload that depends on the label; a table's payload is a float pair count and
 * then its keys and values in turn. readValue() and readTable() call each other, passing the depth
 * along, and each leaves exactly one new value on the stack.
 */
#include "script/lua/pickle/pickle_load.h"

#include <cmath>
#include <cstring>

#include "script/lua/pickle/data_cursor.h"
#include "script/lua/pickle/data_reader.h"

namespace lua::pickle {

namespace {

// The least bytes a value takes: a one-letter label with its NUL and a
// one-byte payload ("b", a boolean; "s", an empty text).
constexpr std::size_t kMinValueBytes = 3;
constexpr std::size_t kMinPairBytes = 2 * kMinValueBytes;

bool isLabel(const char* label, const char* full, const char* compact) {
  return std::strcmp(label, full) == 0 || std::strcmp(label, compact) == 0;
}

void readValue(lua_State* L, DataCursor* c, int depth);

void readTable(lua_State* L, DataCursor* c, int depth) {
  // The outermost table has depth 0, so 64 levels are read and the next one raises, which bounds
  // the C recursion.
  if (depth >= kMaxNesting) luaL_error(L, "pickle_load: tables nested deeper than %d", kMaxNesting);
  float count = c->readFloat(L);
  float whole = std::trunc(count);
  // The negated test catches NaN. The bound keeps the table's preallocation in proportion to the
  // data: with 12 bytes left, at most 2 pairs are accepted. It also makes the cast to int below
  // fit.
  if (!(count >= 0) || whole != count || count > static_cast<float>(c->bytesLeft(L) / kMinPairBytes))
    luaL_error(L, "pickle_load: bad pair count %f", static_cast<double>(count));
  auto pairs = static_cast<int>(count);
  lua_createtable(L, 0, pairs);
  for (int i = 0; i < pairs; ++i) {
    readValue(L, c, depth + 1);
    // Lua tables refuse NaN and nil as keys; nil needs no test, since readValue() never pushes it.
    if (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1))) luaL_error(L, "pickle_load: a NaN key");
    readValue(L, c, depth + 1);
    // Pops the key and the value; when a key repeats, the later value wins.
    lua_rawset(L, -3);
  }
}

void readValue(lua_State* L, DataCursor* c, int depth) {
  // Each open table keeps itself and its current key on the stack while a nested value is read, so
  // room is asked for at every level.
  luaL_checkstack(L, 4, "pickle_load: nesting");
  std::size_t length = 0;
  const char* label = c->readString(L, &length);
  if (isLabel(label, "boolean", "b")) {
    lua_pushboolean(L, c->readByte(L) != 0);
  } else if (isLabel(label, "string", "s")) {
    const char* text = c->readString(L, &length);
    lua_pushlstring(L, text, length);
  } else if (isLabel(label, "table", "t")) {
    readTable(L, c, depth);
  } else {
    // Numbers, and nil, which is written as the number 0.
    lua_pushnumber(L, c->readFloat(L));
  }
}

int pickleLoad(lua_State* L) {
  DataCursor* c = checkReader(L, 1);
  int first = c->firstByte(L);
  if (first < 0) luaL_error(L, "pickle_load: the buffer is empty");
  // The compact form begins with its version byte 0.
  if (first == 0 && c->atStart()) c->readByte(L);
  // The box stays at index 1, which keeps the cursor inside it alive during the whole load.
  lua_settop(L, 1);
  readValue(L, c, 0);
  return 1;
}

}  // namespace

void registerPickleLoad(lua_State* L) {
  lua_pushliteral(L, "pickle_load");
  lua_pushcfunction(L, pickleLoad);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

}  // namespace lua::pickle
