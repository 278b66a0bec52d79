/*
 * Tests the layer that exposes C++ objects to Lua: registering classes, recognising boxes (user
 * data that hold an object's address), and looking up member names. The tests over the fixture run
 * Lua source and read results back as text with eval, catching errors as messages through pcall.
 * KeyMemo is tested over a bare Lua state, because its answers depend on string addresses and on
 * how long that state lives.
 */
#include <cstdint>

#include "app/gprj/config_flags.h"
#include "script/lua/wrap/base_functions.h"
#include "script/lua/wrap/messenger.h"
#include "script/lua/wrap/object_handle.h"
#include "script/lua/wrap/registration.h"
#include "script_fixture.h"

namespace {

using scripttest::ScriptTest;

// The hash is h = h * 31 + c, kept to 32 bits. "new" gives (110 * 31 + 101) * 31 + 119 = 108960.
TEST(NameHash, IsJavasStringHash) {
  EXPECT_EQ(static_cast<std::int32_t>(lua::wrap::nameHash("new")), 108960);
  EXPECT_EQ(static_cast<std::int32_t>(lua::wrap::nameHash("new_local")), -259640308);
  EXPECT_EQ(static_cast<std::int32_t>(lua::wrap::nameHash("delete")), -1335458389);
  EXPECT_EQ(static_cast<std::int32_t>(lua::wrap::nameHash("current")), 1126940025);
  EXPECT_EQ(lua::wrap::nameHash(""), 0u);
  // Bytes count as signed: 0xFF adds -1, not 255, and wraps to 0xFFFFFFFF.
  EXPECT_EQ(lua::wrap::nameHash("\xff"), 0xFFFFFFFFu);
}

class BindingTest : public ScriptTest {
 protected:
  // A class "test.Thing" whose boxes hold the address of `thing`.
  void registerThing() {
    lua::wrap::beginGlobalModule(L());
    lua::wrap::beginNamespace(L(), "test");
    lua::wrap::beginClass(L(), "Thing");
    newRef_ = lua::wrap::registerMethod(L(), "new", [](lua_State*) { return 0; });
    // luaL_ref pops the class table and keeps it in the registry. The namespace and global module
    // tables beneath it are popped next, so the stack ends level.
    classRef_ = luaL_ref(L(), LUA_REGISTRYINDEX);
    lua_pop(L(), 2);
  }
  // Needs registerThing first, since classRef_ names the class the box gets. The `local` flag is
  // what isLocalPtr later reports.
  void pushThing(bool local) {
    lua::wrap::pushBox(L(), &thing_, local, classRef_);
    lua_setglobal(L(), "thing");
  }

  int thing_ = 0;
  int classRef_ = LUA_NOREF;
  int newRef_ = LUA_NOREF;
};

TEST_F(BindingTest, NamespacesAreReusedAndClassesReplaced) {
  start();
  ASSERT_TRUE(run("first = lua"));
  registerThing();
  ASSERT_TRUE(run("oldThing = test.Thing"));
  // Opening "lua" again must yield the existing table, and the "test" inside it is a different
  // namespace from the global "test".
  lua::wrap::beginGlobalModule(L());
  lua::wrap::beginNamespace(L(), "lua");
  lua::wrap::beginNamespace(L(), "test");
  lua_pop(L(), 3);
  registerThing();
  EXPECT_EQ(eval("first == lua"), "true");
  EXPECT_EQ(eval("lua.test ~= nil and getmetatable(lua.test) ~= nil"), "true");
  EXPECT_EQ(eval("oldThing ~= test.Thing and getmetatable(test.Thing) == test.Thing"), "true");
  EXPECT_EQ(eval("getmetatable(_G) == _G"), "true");
  // The reference returned by registerMethod leads to the C function itself.
  lua_rawgeti(L(), LUA_REGISTRYINDEX, newRef_);
  EXPECT_TRUE(lua_iscfunction(L(), -1));
  lua_pop(L(), 1);
}

TEST_F(BindingTest, TheLocalPointerFunctions) {
  start();
  registerThing();
  pushThing(true);
  EXPECT_EQ(eval("isLocalPtr(thing)"), "true");
  // Dropping answers true only if the flag was still set, so the second call gives false.
  // makeLocalPtr then sets it again and returns its argument.
  EXPECT_EQ(eval("tolua_dropLocalPtr(thing)"), "true");
  EXPECT_EQ(eval("tolua_dropLocalPtr(thing)"), "false");
  EXPECT_EQ(eval("makeLocalPtr(thing) == thing and isLocalPtr(thing)"), "true");
  // Light user data compare by address, so one pushed from C++ for the same object must equal what
  // toVoidPtr returns.
  lua_pushlightuserdata(L(), &thing_);
  lua_setglobal(L(), "address");
  EXPECT_EQ(eval("toVoidPtr(thing) == address"), "true");
  ASSERT_TRUE(run("t = {} tp = toVoidPtr(t)"));
  EXPECT_EQ(eval("type(tp) == 'userdata' and tp == toVoidPtr(t)"), "true");
}

// Whatever is not a box of a registered class is refused with Lua's argument error.
TEST_F(BindingTest, OnlyBoxesOfRegisteredClassesPass) {
  start();
  registerThing();
  pushThing(false);
  // newproxy(true) makes a user data with a metatable of its own, so `fake` has an __index like a
  // class and still is no box.
  ASSERT_TRUE(run("fake = newproxy(true) getmetatable(fake).__index = {} "
                  "messenger = lua.wrap.Messenger.new_local()"));
  // `thing` is a genuine box, but of test.Thing, so it must be refused where a Messenger is
  // wanted.
  const char* calls[] = {"toVoidPtr(1)",        "toVoidPtr(fake)",      "makeLocalPtr('x')",
                         "isLocalPtr(nil)",     "tolua_dropLocalPtr(fake)", "lua_wrap_setMessengerHandler(thing, print)",
                         "lua_wrap_setMessengerHandler({}, print)", "isLocalPtr(newproxy(true))"};
  for (const char* call : calls) {
    std::string message = eval("select(2, pcall(function() return " + std::string(call) + " end))");
    EXPECT_NE(message.find("bad argument #1"), std::string::npos) << call << ": " << message;
  }
  EXPECT_EQ(eval("select(1, pcall(lua_wrap_setMessengerHandler, messenger, print))"), "true");
}

// A box dressed as another class reaches no method of that class (debug is
// open in developer mode).
TEST_F(BindingTest, AChangedMetatableMakesNoBoxOfAnotherClass) {
  // The mode matters while start() sets up the state, so it is switched off again right after and
  // does not leak into later tests.
  gprj::setDeveloperMode(true);
  start();
  gprj::setDeveloperMode(false);
  ASSERT_TRUE(run("m = lua.wrap.Messenger.new_local() debug.setmetatable(m, pickle.DataWriter)"));
  EXPECT_NE(eval("select(2, pcall(pickle.DataWriter.writeNumber, m, 1))").find("bad argument #1"),
            std::string::npos);
  // Its collection under the other class's __gc raises nothing.
  ASSERT_TRUE(run("w = pickle.DataWriter.new(newproxy()) w:delete() debug.setmetatable(w, lua.wrap.Messenger) "
                  "w = nil collectgarbage()"));
  // Even with an empty table for a metatable, m is still accepted as a Messenger: the metatable
  // alone does not decide what a box is.
  ASSERT_TRUE(run("debug.setmetatable(m, {})"));
  EXPECT_EQ(eval("select(1, pcall(lua_wrap_setMessengerHandler, m, print))"), "true");
  // Back in its class, its own __gc frees it.
  ASSERT_TRUE(run("debug.setmetatable(m, lua.wrap.Messenger)"));
}

TEST_F(BindingTest, TheIndexLookupComparesWholeNames) {
  start();
  EXPECT_EQ(eval("type(lua.wrap.Messenger.new_local().new)"), "function");
  // "nex" is as long as "new" and "ne" is its beginning, so comparing only lengths or prefixes
  // would wrongly answer them.
  EXPECT_EQ(eval("lua.wrap.Messenger.new_local().nex"), "nil");
  EXPECT_EQ(eval("lua.wrap.Messenger.new_local().ne"), "nil");
  EXPECT_EQ(eval("lua.wrap.Messenger.new_local()[1]"), "nil");
  EXPECT_EQ(eval("lua.wrap.Messenger.new_local()['']"), "nil");
}

// Names built at run time, and names whose raw fields a script removed, are
// still answered; anything else is not, however many strings come and go.
TEST_F(BindingTest, TheIndexLookupAnswersNamesHoweverMade) {
  start();
  // With the raw field gone, only the index lookup can still supply setHandler; f keeps the
  // function for the comparison.
  ASSERT_TRUE(run("m = lua.wrap.Messenger.new_local() f = rawget(lua.wrap.Messenger, 'setHandler') "
                  "rawset(lua.wrap.Messenger, 'setHandler', nil) collectgarbage() collectgarbage()"));
  EXPECT_EQ(eval("m.setHandler == f and m[('set')..'Handler'] == f"), "true");
  // The repeated 'n' runs from the empty string to six letters, none of them a member name. The
  // loop returns the first i that was wrongly answered, or 'none'.
  EXPECT_EQ(eval("(function() for i = 1, 5000 do if m['setHandler' .. i] ~= nil or m[('n'):rep(i % 7)] ~= nil "
                 "then return i end end return 'none' end)()"),
            "none");
  EXPECT_EQ(eval("type(pickle.DataWriter.new(newproxy())[('write')..'Number'])"), "function");
}

// A memo over a bare Lua state: it knows its kept names by address alone.
class KeyMemoTest : public testing::Test {
 protected:
  void SetUp() override { L = luaL_newstate(); }
  void TearDown() override {
    if (L) lua_close(L);
  }
  // The state's own string of the text, made afresh when no string holds it.
  const char* text(const char* s) {
    lua_pushstring(L, s);
    const char* bytes = lua_tostring(L, -1);
    // After the pop this call no longer holds the string, so the pointer is good for an immediate
    // lookup. Past a collection it needs another reference, such as the one a memo keeps.
    lua_pop(L, 1);
    return bytes;
  }
  lua_State* L = nullptr;
};

TEST_F(KeyMemoTest, KnowsKeptNamesOnly) {
  lua::wrap::KeyMemo<8> memo;
  EXPECT_EQ(memo.find(text("bump")), -1);
  memo.reset();
  memo.keep(L, "bump", 4, 0);
  memo.keep(L, "add", 3, 1);
  // The length is passed separately because a name may contain a NUL: this one counts 3, and plain
  // "a" must not match it.
  memo.keep(L, "a\0b", 3, 2);
  EXPECT_EQ(memo.find(text("bump")), 0);
  EXPECT_EQ(memo.find(text("add")), 1);
  lua_pushlstring(L, "a\0b", 3);
  EXPECT_EQ(memo.find(lua_tostring(L, -1)), 2);
  // Lua keeps one string per short text, so joining the halves yields the very address kept for
  // "bump".
  lua_pushliteral(L, "bu");
  lua_pushliteral(L, "mp");
  lua_concat(L, 2);
  EXPECT_EQ(memo.find(lua_tostring(L, -1)), 0);
  lua_pop(L, 2);
  for (const char* other : {"bum", "bumps", "Bump", "", "a", "addd"}) EXPECT_EQ(memo.find(text(other)), -1) << other;
  memo.reset();
  EXPECT_EQ(memo.find(text("bump")), -1);
}

TEST_F(KeyMemoTest, KeptNamesOutliveEveryOtherReference) {
  lua::wrap::KeyMemo<4> memo;
  memo.reset();
  memo.keep(L, "transient", 9, 0);
  const char* kept = text("transient");
  lua_gc(L, LUA_GCCOLLECT, 0);
  // Had the kept string been freed, these thousand new ones could take over its memory, and asking
  // for the text again could give another address.
  for (int i = 0; i < 1000; ++i) lua_pushfstring(L, "transient%d", i);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(text("transient"), kept);
  EXPECT_EQ(memo.find(kept), 0);
}

TEST_F(KeyMemoTest, ForgetsTheNamesWhenTheirStateCloses) {
  lua::wrap::KeyMemo<4> memo;
  memo.reset();
  memo.keep(L, "bump", 4, 0);
  const char* kept = text("bump");
  ASSERT_EQ(memo.find(kept), 0);
  // The memo gets no call of its own here and has to learn of the close through the state. The new
  // state goes into L, so TearDown closes that one.
  lua_close(L);
  L = luaL_newstate();
  // The address may now hold another text of another state.
  EXPECT_EQ(memo.find(kept), -1);
  memo.reset();
  memo.keep(L, "bump", 4, 0);
  EXPECT_EQ(memo.find(text("bump")), 0);
}

TEST_F(KeyMemoTest, AFullMemoLeavesTheRestToTheHash) {
  lua::wrap::KeyMemo<4> memo;
  memo.reset();
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i) memo.keep(L, names[i], 1, i);
  int known = 0;
  for (int i = 0; i < 5; ++i) {
    int member = memo.find(text(names[i]));
    if (member >= 0) {
      EXPECT_EQ(member, i);
      ++known;
    }
  }
  // Four slots take three names. The others are dropped without an error, and find answers -1 for
  // them as for any unknown name, which sends the caller on to the hash.
  EXPECT_EQ(known, 3);
  EXPECT_EQ(memo.find(text("f")), -1);
}

TEST_F(BindingTest, ASecondHandlerReleasesTheFirst) {
  start();
  // `first` has weak keys and so does not keep f alive itself. The do block ends the local's
  // scope, leaving the messenger as the last holder, and the entry vanishes once the second
  // handler replaces f.
  ASSERT_TRUE(run("m = lua.wrap.Messenger.new_local() "
                  "first = setmetatable({}, {__mode = 'k'}) "
                  "do local f = function() end first[f] = true lua_wrap_setMessengerHandler(m, f) end "
                  "lua.wrap.Messenger.setHandler(m, function(x) return x * 2 end) collectgarbage() collectgarbage()"));
  EXPECT_EQ(eval("next(first)"), "nil");
  lua_getglobal(L(), "m");
  lua::wrap::Messenger* messenger = lua::wrap::toMessenger(L(), -1);
  lua_pop(L(), 1);
  ASSERT_NE(messenger, nullptr);
  // push puts the handler on the stack and 21 follows as its argument. A result of 42 shows that
  // the second function is the one in place.
  messenger->handler().push();
  lua_pushnumber(L(), 21);
  ASSERT_TRUE(state()->pcall(L(), 1, 1));
  EXPECT_EQ(lua_tonumber(L(), -1), 42);
  lua_pop(L(), 1);
}

TEST_F(BindingTest, DeleteAndCollectFollowTheLocalFlag) {
  start();
  // delete destroys an object made by new, but leaves one made by new_local alone, because that
  // object belongs to its box and goes when the box is collected.
  ASSERT_TRUE(run("owned = lua.wrap.Messenger.new() local m = lua.wrap.Messenger.new_local() "
                  "m:delete() keep = m owned:delete()"));
  // A non-local messenger is gone after delete; its box reaches it no more.
  EXPECT_NE(eval("select(2, pcall(lua.wrap.Messenger.setHandler, owned, print))").find("was deleted"),
            std::string::npos);
  EXPECT_EQ(eval("select(1, pcall(lua.wrap.Messenger.setHandler, keep, print))"), "true");
  ASSERT_TRUE(run("keep = nil collectgarbage()"));
}

// A Lua expression and the text that eval must give for it.
struct BaseCase {
  const char* expression;
  const char* value;
};

// Operands are cut to whole numbers and wrapped to 32 bits: -1.9 becomes -1, all bits set, so AND
// with 255 gives 255; 4294967297 becomes 1; NaN counts as 0. color does not mask its parts, so 256
// in the second one spills into the top byte as 16777216. sum adds signed bytes, giving -1 + 97 =
// 96 for '\255a', and its length is held between 0 and the size of the string.
const BaseCase kBaseFunctions[] = {
    {"bitops.OR(12, 3)", "15"},
    {"bitops.AND(12, 6)", "4"},
    {"bitops.XOR(12, 6)", "10"},
    {"bitops.NOT(0)", "-1"},
    {"bitops.AND(-1.9, 255)", "255"},
    {"bitops.OR(0/0, 1)", "1"},
    {"bitops.OR(4294967297, 0)", "1"},
    {"color(255, 1, 2, 3)", "4278256128"},  // 0xFF010203 through float
    {"color(0, 256, 0, 0)", "16777216"},
    {"sum('ab', 2)", "195"},
    {"sum('\\255a', 2)", "96"},
    {"sum('ab', 1000)", "195"},
    {"sum('ab', -1)", "0"},
    {"isVoidPtrNull(nil)", "true"},
    {"isVoidPtrNull(1)", "true"},
    {"isVoidPtrNull(newproxy())", "false"},
    {"isVoidPtrNull(toVoidPtr({}))", "false"},
};

class BaseFunctionTest : public BindingTest, public testing::WithParamInterface<BaseCase> {};

TEST_P(BaseFunctionTest, Value) {
  start();
  EXPECT_EQ(eval(GetParam().expression), GetParam().value) << GetParam().expression;
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseFunctionTest, testing::ValuesIn(kBaseFunctions));

// The fraction is dropped toward zero first, then the value is taken modulo 2^32 into the signed
// range: -4294967297 is -1 - 2^32 and so becomes -1.
TEST(ToInt32, TruncatesAndWraps) {
  EXPECT_EQ(lua::wrap::toInt32(1.9), 1);
  EXPECT_EQ(lua::wrap::toInt32(-1.5), -1);
  EXPECT_EQ(lua::wrap::toInt32(4294967295.0), -1);
  EXPECT_EQ(lua::wrap::toInt32(-4294967297.0), -1);
}

}  // namespace
