/*
 * Gives scripts the reading side of a cursor as a Lua class. Each read method takes the box at
 * index 1, has checkReader() turn it into a DataCursor, reads one value and pushes it.
 * registerDataReader() fills in the class reference that those checks compare against.
 */
#include "script/lua/pickle/data_reader.h"

#include "script/lua/pickle/data_cursor.h"
#include "script/lua/wrap/registration.h"

namespace lua::pickle {

namespace {

// classRef holds LUA_NOREF until registerDataReader() stores the real reference.
CursorClass gReader{"pickle.DataReader", "DataReader", LUA_NOREF};
int gNewRef = LUA_NOREF;
int gNewLocalRef = LUA_NOREF;
int gDeleteRef = LUA_NOREF;
int gReadBooleanRef = LUA_NOREF;
int gReadNumberRef = LUA_NOREF;
int gReadStringRef = LUA_NOREF;

// The entries hold addresses of the references, because the references have no value yet when this
// table is built.
const wrap::Member kMembers[] = {
    wrap::member("new", &gNewRef),
    wrap::member("new_local", &gNewLocalRef),
    wrap::member("delete", &gDeleteRef),
    wrap::member("readBoolean", &gReadBooleanRef),
    wrap::member("readNumber", &gReadNumberRef),
    wrap::member("readNullTerminatedString", &gReadStringRef),
};
wrap::KeyMemo<16> gMemo;

int newLocal(lua_State* L) { return newCursor(L, gReader, true); }
int newReader(lua_State* L) { return newCursor(L, gReader, false); }
int deleteReader(lua_State* L) { return deleteCursor(L, gReader, false); }
int gc(lua_State* L) { return deleteCursor(L, gReader, true); }

int readBoolean(lua_State* L) {
  // Any byte other than 0 reads as true.
  lua_pushboolean(L, checkReader(L, 1)->readByte(L) != 0);
  return 1;
}

int readNumber(lua_State* L) {
  // The stored value has 32-bit precision, so a 0.1 written by a script comes back as about
  // 0.1000000015.
  lua_pushnumber(L, checkReader(L, 1)->readFloat(L));
  return 1;
}

int readString(lua_State* L) {
  std::size_t length = 0;
  const char* text = checkReader(L, 1)->readString(L, &length);
  // Lua makes its own copy, so the string stays valid after the buffer changes or goes.
  lua_pushlstring(L, text, length);
  return 1;
}

int index(lua_State* L) { return wrap::pushMember(L, 2, kMembers, gMemo); }

}  // namespace

DataCursor* checkReader(lua_State* L, int index) { return checkCursor(L, index, gReader); }

void registerDataReader(lua_State* L) {
  const wrap::Function functions[] = {
      {"new_local", newLocal, &gNewLocalRef},
      {"new", newReader, &gNewRef},
      {"readBoolean", readBoolean, &gReadBooleanRef},
      {"readNumber", readNumber, &gReadNumberRef},
      {"readNullTerminatedString", readString, &gReadStringRef},
      {"delete", deleteReader, &gDeleteRef},
  };
  // The null stands where the writer passes its newIndex: the reader has no handler for
  // assignments.
  gReader.classRef = wrap::registerClass(L, {{"pickle"}, gReader.name, gc, functions, index, nullptr});
  wrap::keepMembers(L, kMembers, gMemo);
}

}  // namespace lua::pickle
