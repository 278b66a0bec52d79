/*
 * Gives scripts the writing side of a cursor as a Lua class, with a "current" field that reads and
 * moves the position. Each write method checks the box at index 1, converts its argument to bytes
 * and passes them to DataCursor::write(), which raises an error if they do not fit. The methods
 * return nothing to the script; progress shows only in "current".
 */
#include "script/lua/pickle/data_writer.h"

#include "script/lua/pickle/data_cursor.h"
#include "script/lua/wrap/registration.h"

namespace lua::pickle {

namespace {

// Shared by construction, deletion and the box checks; classRef is LUA_NOREF until
// registerDataWriter() runs.
CursorClass gWriter{"pickle.DataWriter", "DataWriter", LUA_NOREF};
int gNewRef = LUA_NOREF;
int gNewLocalRef = LUA_NOREF;
int gDeleteRef = LUA_NOREF;
int gWriteBooleanRef = LUA_NOREF;
int gWriteNumberRef = LUA_NOREF;
int gWriteStringRef = LUA_NOREF;
int gWriteVersionRef = LUA_NOREF;

constexpr char kCurrent[] = "current";

const wrap::Member kMembers[] = {
    wrap::member("new", &gNewRef),
    wrap::member("new_local", &gNewLocalRef),
    wrap::member("delete", &gDeleteRef),
    wrap::member("writeBoolean", &gWriteBooleanRef),
    wrap::member("writeNumber", &gWriteNumberRef),
    wrap::member("writeNullTerminatedString", &gWriteStringRef),
    wrap::member("writeVersion", &gWriteVersionRef),
};
wrap::KeyMemo<16> gMemo;

int newLocal(lua_State* L) { return newCursor(L, gWriter, true); }
int newWriter(lua_State* L) { return newCursor(L, gWriter, false); }
int deleteWriter(lua_State* L) { return deleteCursor(L, gWriter, false); }
int gc(lua_State* L) { return deleteCursor(L, gWriter, true); }

int writeBoolean(lua_State* L) {
  DataCursor* c = checkCursor(L, 1, gWriter);
  // Lua truth applies: nil, false and a missing argument write 0, while the number 0 and the empty
  // string write 1.
  unsigned char byte = lua_toboolean(L, 2) ? 1 : 0;
  c->write(L, &byte, 1);
  return 0;
}

int writeNumber(lua_State* L) {
  DataCursor* c = checkCursor(L, 1, gWriter);
  // Narrowing to 32 bits loses precision: whole numbers are exact up to 16777216, and 16777217 is
  // stored as 16777216.
  float value = static_cast<float>(luaL_checknumber(L, 2));
  c->write(L, &value, sizeof value);
  return 0;
}

int writeString(lua_State* L) {
  DataCursor* c = checkCursor(L, 1, gWriter);
  std::size_t length = 0;
  // A number is accepted too and converted to text, so 5 is written as "5" and its NUL, two bytes.
  const char* text = luaL_checklstring(L, 2, &length);
  // The text with its terminator, which Lua keeps after every string.
  c->write(L, text, length + 1);
  return 0;
}

int writeVersion(lua_State* L) {
  DataCursor* c = checkCursor(L, 1, gWriter);
  // pickle_load takes a 0 at the start of the buffer for this byte; a label cannot begin with 0
  // unless it is empty.
  unsigned char version = 0;
  c->write(L, &version, 1);
  return 0;
}

int index(lua_State* L) {
  // Methods are tried first; a zero result means that the key is not one of them, and nothing was
  // pushed.
  if (wrap::pushMember(L, 2, kMembers, gMemo)) return 1;
  if (lua_type(L, 2) == LUA_TSTRING && std::string_view(lua_tostring(L, 2)) == kCurrent) {
    lua_pushnumber(L, checkCursor(L, 1, gWriter)->current());
    return 1;
  }
  return 0;
}

int newIndex(lua_State* L) {
  // The type is tested first because lua_tostring would turn a number key into a string in place.
  // Assignments to other keys have no effect.
  if (lua_type(L, 2) == LUA_TSTRING && std::string_view(lua_tostring(L, 2)) == kCurrent)
    checkCursor(L, 1, gWriter)->setCurrent(L, luaL_checknumber(L, 3));
  return 0;
}

}  // namespace

void registerDataWriter(lua_State* L) {
  const wrap::Function functions[] = {
      {"new_local", newLocal, &gNewLocalRef},
      {"new", newWriter, &gNewRef},
      {"writeBoolean", writeBoolean, &gWriteBooleanRef},
      {"writeNumber", writeNumber, &gWriteNumberRef},
      {"writeNullTerminatedString", writeString, &gWriteStringRef},
      {"writeVersion", writeVersion, &gWriteVersionRef},
      {"delete", deleteWriter, &gDeleteRef},
  };
  gWriter.classRef = wrap::registerClass(L, {{"pickle"}, gWriter.name, gc, functions, index, newIndex});
  wrap::keepMembers(L, kMembers, gMemo);
}

}  // namespace lua::pickle
