// The scheme as the generated test units show it: dispatch, arguments and
// results, ownership and the checks on handles.
#include <string>

#include "bindings/gen/conversions.h"
#include "bindings/gen/counting.h"
#include "bindings/gen/tracked.h"
#include "bindings/scheme/scheme.h"
#include "app/gprj/config_flags.h"
#include "bindings/tests/counting.h"
#include "script/tests/script_fixture.h"

namespace bindingtest {
// Declared outside the unnamed namespace below; inside it, this would name a different function,
// local to this source.
void registerTestChains(lua_State* L);
}

namespace {

using scripttest::ScriptTest;

class SchemeTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    start();
    bindingtest::registerCountingBinding(L());
    bindingtest::registerConversionsBinding(L());
    bindingtest::registerTrackedBinding(L());
    bindingtest::registerTestChains(L());
    // These globals outlast a single test, and the tests compare exact totals such as destroyed ==
    // 2, so the counting starts from zero each time.
    bindingtest::Counted::constructed = bindingtest::Counted::destroyed = 0;
    bindingtest::gSingleton.count = 0;
    bindingtest::gSpecial.count = 0;
    bindingtest::gCurrent = nullptr;
  }
  // The error text of a chunk that must fail.
  std::string failure(const std::string& code) {
    return eval("select(2, pcall(function() " + code + " end))");
  }
  // Two full passes, because Lua finalizes a dead userdata in one cycle and frees its memory in a
  // later one.
  void collect() { ASSERT_TRUE(run("collectgarbage() collectgarbage()")); }
};

// The hash starts at 0 and becomes hash * 31 + byte for each byte, modulo 2^32. "new" gives (110 *
// 31 + 101) * 31 + 119 = 108960. Bytes from 0x80 on count as negative: "\xff\x01" gives -1 * 31 +
// 1 = -30, which is 0xFFFFFFE2. Both functions must agree, or names hashed by one would miss
// entries made with the other.
TEST(NameHash, TakesBytesAsSigned) {
  struct Case {
    const char* name;
    std::uint32_t hash;
  } cases[] = {{"new", 108960u},          {"instance", 555127957u}, {"delete", 2959508907u},
               {"new_local", 4035326988u}, {"", 0u},                 {"\x80", 0xFFFFFF80u},
               {"\xff\x01", 0xFFFFFFE2u}};
  for (const Case& c : cases) {
    EXPECT_EQ(lua::wrap::nameHash(c.name), c.hash) << c.name;
    EXPECT_EQ(bindings::scheme::hashKey(c.name), c.hash) << c.name;
  }
  // The generated lookup stops at the first zero byte.
  EXPECT_EQ(bindings::scheme::hashKey("new\0tail"), 108960u);
}

// A matching hash is not enough for an answer. "add" and "bEd" collide because 97 * 31 + 100 and
// 98 * 31 + 69 are both 3107 and the last letter is the same, so the full name has to be compared,
// with its length.
TEST_F(SchemeTest, DispatchAnswersOnlyTheExactName) {
  ASSERT_TRUE(run("c = test.Counted.instance()"));
  EXPECT_EQ(eval("c.instance == rawget(test.Counted, 'instance')"), "true");
  EXPECT_EQ(eval("type(c.add)"), "function");
  // "bEd" hashes like "add"; a zero byte ends the hash but not the comparison.
  EXPECT_EQ(eval("c.bEd"), "nil");
  EXPECT_EQ(eval("c['add\\0x']"), "nil");
  // Keys that are no strings answer nil instead of raising an error.
  EXPECT_EQ(eval("c[1]"), "nil");
  EXPECT_EQ(eval("c[true]"), "nil");
  EXPECT_EQ(eval("c.missing"), "nil");
  EXPECT_EQ(eval("getmetatable(c) == test.Counted"), "true");
  // Two handles of one object are two values.
  EXPECT_EQ(eval("test.Counted.instance() == test.Counted.instance()"), "false");
}

// Keys built at run time, a removed raw field and a restarted state change no answer.
TEST_F(SchemeTest, DispatchAnswersNamesHoweverMade) {
  // With the raw field removed, c.add has to come from the dispatch, and it must be the very
  // function value that was registered. 'aad' is a near miss that must stay nil.
  ASSERT_TRUE(run("c = test.Counted.new_local() add = rawget(test.Counted, 'add') "
                  "rawset(test.Counted, 'add', nil) collectgarbage() collectgarbage()"));
  EXPECT_EQ(eval("c.add == add and c[('a')..'dd'] == add and c[('a'):rep(2)..'d'] == nil"), "true");
  ASSERT_TRUE(run("c[('co')..'unt'] = 4 c[('val')..'ue'] = 2 c[('na')..'me'] = 'x'"));
  EXPECT_EQ(eval("c:add(1) .. ' ' .. c[('va')..'lue'] .. ' ' .. c['na'..'me']"), "5 2 counted");
  // Asks for 5000 made-up names, 'add1' to 'add5000', and for runs of zero to eight 'd', the empty
  // string among them. The first one answered would end the loop and show its number.
  EXPECT_EQ(eval("(function() for i = 1, 5000 do if c['add' .. i] ~= nil or c[('d'):rep(i % 9)] ~= nil "
                 "then return i end end return 'none' end)()"),
            "none");
  lua::system::shutdown();
  start();
  bindingtest::registerCountingBinding(L());
  ASSERT_TRUE(run("c = test.Counted.new_local()"));
  // Lua evaluates from left to right: add(2) returns 2 and raises count to 2, so the sum is 4.
  // addToCounter(3) then goes on from 2 to 5.
  EXPECT_EQ(eval("c.add == rawget(test.Counted, 'add') and c:add(2) + c.count"), "4");
  EXPECT_EQ(eval("c:addToCounter(3)"), "5");
  EXPECT_EQ(eval("c.bEd"), "nil");
}

struct Conversion {
  const char* expression;
  const char* value;
};

// Numbers pass through single precision, lose their fraction towards zero and are then reduced to
// the width of the parameter: 257 becomes 1 in 8 bits, 65537 becomes 1 in 16. 4294967295 rounds up
// to 2^32, whose low 32 bits are 0. Not-a-number and 1e30 give 0 as well. Since arguments are read
// from the top, difference(4) takes the 4 as its second argument and computes 0 - 4.
const Conversion kConversions[] = {
    {"test.conv.int32(1.9)", "1"},
    {"test.conv.int32(-1.5)", "-1"},
    {"test.conv.uint8(257)", "1"},
    {"test.conv.int32(4294967295)", "0"},  // 2^32 as a float
    {"test.conv.int16(65537)", "1"},
    {"test.conv.int32(0/0)", "0"},
    {"test.conv.int32(1e30)", "0"},
    {"test.conv.int32('12.7')", "12"},
    {"test.conv.int32({})", "0"},
    {"test.conv.float(0.1)", "0.10000000149012"},
    {"test.conv.bool(0)", "true"},
    {"test.conv.bool(nil)", "false"},
    {"test.conv.isNull({})", "true"},
    {"test.conv.isNull(nil)", "true"},
    {"test.conv.isNull(print)", "true"},
    {"test.conv.text(12)", "12"},
    {"test.conv.text(nil)", "nil"},
    {"test.conv.maxUnsigned()", "4294967296"},
    {"test.conv.minusOneInt16()", "65535"},
    {"test.conv.lowByte()", "false"},
    // Arguments are read from the top: extra ones take the declared places.
    {"test.conv.int32(5, 7)", "7"},
    {"test.difference(5, 3)", "2"},
    {"test.difference(9, 5, 3)", "2"},
    {"test.difference(4)", "-4"},
    // Missing ones are nil.
    {"test.difference()", "0"},
};

// Deriving from SchemeTest gives each row its own test with a fresh state, so one failing row
// doesn't hide the others.
class ConversionTest : public SchemeTest, public testing::WithParamInterface<Conversion> {};

TEST_P(ConversionTest, Value) { EXPECT_EQ(eval(GetParam().expression), GetParam().value) << GetParam().expression; }

INSTANTIATE_TEST_SUITE_P(Cases, ConversionTest, testing::ValuesIn(kConversions));

TEST_F(SchemeTest, LocalObjectsDieOnceAtCollection) {
  // The handle owns an object made by new_local, so delete() does nothing, even twice, and add
  // still works. The object ends when the handle is collected.
  ASSERT_TRUE(run("local c = test.Counted.new_local() c:delete() c:delete() keep = c:add(3)"));
  EXPECT_EQ(bindingtest::Counted::constructed, 1);
  EXPECT_EQ(bindingtest::Counted::destroyed, 0);
  EXPECT_EQ(eval("keep"), "3");
  // With ":" the class table below is not read.
  ASSERT_TRUE(run("local other = test.Counted:new_local()"));
  collect();
  EXPECT_EQ(bindingtest::Counted::constructed, 2);
  EXPECT_EQ(bindingtest::Counted::destroyed, 2);
}

TEST_F(SchemeTest, SystemObjectsDieOnlyByDelete) {
  // The last handle goes, but an object made by new() lives on; test.current keeps its address, so
  // the C++ side can still reach it.
  ASSERT_TRUE(run("kept = test.Counted.new() test.current = kept kept = nil"));
  collect();
  EXPECT_EQ(bindingtest::Counted::destroyed, 0);
  ASSERT_NE(bindingtest::gCurrent, nullptr);
  // No handle is left to delete the object through, so the test ends it here. This is the first of
  // the two destructions counted below.
  bindings::scheme::destroy(bindingtest::gCurrent);
  bindingtest::gCurrent = nullptr;

  ASSERT_TRUE(run("d = test.Counted.make() d:delete()"));
  EXPECT_EQ(bindingtest::Counted::destroyed, 2);
  EXPECT_NE(failure("d:add(1)").find("test.Counted:add: bad argument #1 (its object was deleted)"), std::string::npos);
  EXPECT_NE(failure("d:delete()").find("deleted"), std::string::npos);
  // The handle of the deleted object is still in d, and collecting must not destroy that object a
  // second time.
  collect();
  EXPECT_EQ(bindingtest::Counted::destroyed, 2);
}

TEST_F(SchemeTest, MisuseRaisesScriptErrorsNamingTheBinding) {
  ASSERT_TRUE(run("c = test.Counted.new_local() m = lua.wrap.Messenger.new_local()"));
  // Messages write a colon before methods and a dot before static functions and properties. The
  // handle itself is argument 1, so the first declared parameter of a method is argument 2. An
  // assignment to test.current counts the table and the key first, which makes the value argument
  // 3. delete insists on the exact class and refuses a test.Special, although add accepts one as a
  // derived object.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"test.Counted.instance():delete()", "test.Counted:delete: the program owns this test.Counted"},
      {"makeLocalPtr(test.Counted.instance())", "the program owns this object"},
      {"test.Counted.add(test, 1)", "test.Counted:add: bad argument #1 (a handle expected, got table)"},
      {"test.Counted.add(newproxy(), 1)", "test.Counted:add: bad argument #1 (a handle expected, got userdata)"},
      {"test.Counted.add(m, 1)", "test.Counted:add: bad argument #1 (a test.Counted expected"},
      {"test.Counted.add(nil, 1)", "test.Counted:add: bad argument #1"},
      {"c:same(toVoidPtr({}))", "test.Counted:same: bad argument #2 (a handle expected, got userdata)"},
      {"c:same(m)", "test.Counted:same: bad argument #2 (a test.Counted expected"},
      {"test.Counted.isHidden(c)", "test.Counted.isHidden: bad argument #1 (a test.Hidden expected"},
      {"test.Counted.delete(test.Special.instance())", "test.Counted:delete: bad argument #1 (a test.Counted expected"},
      {"return test.Counted.count", "test.Counted.count: bad argument #1 (a handle expected, got table)"},
      {"test.current = 5", "test.current: bad argument #3 (a handle expected, got number)"},
  };
  for (const Case& c : cases) EXPECT_NE(failure(c.code).find(c.message), std::string::npos) << c.code << ": " << failure(c.code);
  // A handle of another class under this class's __gc is left alone.
  gprj::setDeveloperMode(true);
  lua::system::shutdown();
  start();
  // The mode was needed only while the state started; it is switched off at once so that it
  // doesn't stay on for later tests.
  gprj::setDeveloperMode(false);
  bindingtest::registerCountingBinding(L());
  ASSERT_TRUE(run("local h = test.Counted.hidden() debug.setmetatable(h, test.Counted) h = nil "
                  "collectgarbage() collectgarbage()"));
  // Had the finalizer of test.Counted taken the foreign handle for its own, it would have run on
  // gHidden; the marker shows that it was left alone.
  EXPECT_EQ(bindingtest::gHidden.marker, 7);
}

TEST_F(SchemeTest, ObjectArgumentsAcceptNilAndDerivedClasses) {
  ASSERT_TRUE(run("c = test.Counted.instance()"));
  EXPECT_EQ(eval("c:same(nil)"), "false");
  EXPECT_EQ(eval("c:same(test.Counted.instance())"), "true");
  // The derived object's base part is found where it lies, not at the object's address.
  EXPECT_EQ(eval("c:isSpecial(test.Special.instance())"), "true");
  EXPECT_EQ(eval("test.Counted.add(test.Special.instance(), 2)"), "2");
  // The addition must land in the count of gSpecial itself, reached through its base part.
  EXPECT_EQ(bindingtest::gSpecial.count, 2);
}

TEST_F(SchemeTest, AnUnregisteredClassGivesBareHandles) {
  // The handle has no metatable but still carries its class, so isHidden can check it while
  // scripts can't read its fields.
  ASSERT_TRUE(run("h = test.Counted.hidden()"));
  EXPECT_EQ(eval("type(h) == 'userdata' and getmetatable(h) == nil"), "true");
  EXPECT_EQ(eval("test.Counted.isHidden(h)"), "true");
  EXPECT_NE(failure("return h.marker").find("attempt to index"), std::string::npos);
}

TEST_F(SchemeTest, ABareClassIsNeverRegisteredButItsArgumentsTakeOnlyItsHandles) {
  ASSERT_TRUE(run("t = test.Tracked.token() c = test.Tracked.new_local(0)"));
  EXPECT_EQ(eval("test.Token"), "nil");
  EXPECT_EQ(eval("getmetatable(t)"), "nil");
  EXPECT_EQ(eval("test.Tracked.isToken(t)"), "true");
  EXPECT_NE(failure("test.Tracked.isToken(c)").find("test.Tracked.isToken: bad argument #1 (a test.Token expected"),
            std::string::npos);
  // Marked as required, nil is refused.
  EXPECT_NE(failure("test.Tracked.isToken(nil)").find("test.Tracked.isToken: bad argument #1 (a handle expected, got nil)"),
            std::string::npos);
}

TEST_F(SchemeTest, AMakerMakesTheObjectAndHandlesOfObjectsTheProgramDestroyedRefuseEverything) {
  // The number given is the starting count: add(1) makes 2 into 3 and 3 into 4, together 7. A
  // maker that refuses, here for -1, gives the script nil and constructs nothing, so two objects
  // are counted.
  ASSERT_TRUE(run("s = test.Tracked.new(2) l = test.Tracked.new_local(3) none = test.Tracked.new(-1)"));
  EXPECT_EQ(eval("none"), "nil");
  EXPECT_EQ(eval("s:add(1) + l:add(1)"), "7");
  EXPECT_EQ(bindingtest::Counted::constructed, 2);
  // The program destroys both behind the script's back.
  for (const char* name : {"s", "l"}) {
    lua_getglobal(L(), name);
    // lua_touserdata returns untyped memory, so the casts hold only because s and l are known to
    // be handles of test.Tracked.
    auto* object = static_cast<bindingtest::Tracked*>(static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L(), -1))->object);
    lua_pop(L(), 1);
    // forgetTracked needs the pointer while the object still exists, so it comes before destroy.
    bindingtest::forgetTracked(object);
    bindings::scheme::destroy(object);
  }
  EXPECT_NE(failure("s:add(1)").find("test.Tracked:add: bad argument #1 (the test.Tracked of this handle was destroyed)"),
            std::string::npos);
  EXPECT_NE(failure("s:delete()").find("test.Tracked:delete: bad argument #1 (the test.Tracked of this handle was destroyed)"),
            std::string::npos);
  EXPECT_NE(failure("l:add(1)").find("was destroyed"), std::string::npos);
  // Neither the delete above nor the collection destroys them again.
  ASSERT_TRUE(run("s = nil l = nil"));
  collect();
  EXPECT_EQ(bindingtest::Counted::destroyed, 2);
}

TEST_F(SchemeTest, PropertiesReadAndAssignFields) {
  // 5.9 is stored as 5, and add(1) makes it 6. Assigning to the read-only name or to an unknown
  // field is ignored without an error, so run still succeeds.
  ASSERT_TRUE(run("c = test.Counted.new_local() c.count = 5.9 c:add(1) c.name = 'other' c.unknown = 1"));
  EXPECT_EQ(eval("c.count"), "6");
  EXPECT_EQ(eval("c.value"), "1.5");
  EXPECT_EQ(eval("c.name"), "counted");
  EXPECT_EQ(eval("c.unknown"), "nil");
  EXPECT_EQ(eval("select('#', c:describe()) .. ' ' .. table.concat({c:describe()}, ' ')"), "2 6 counted");
}

TEST_F(SchemeTest, AClassConstantIsAnsweredWithoutAHandle) {
  EXPECT_EQ(eval("test.Counted.KIND"), "3");
  EXPECT_EQ(eval("test.Counted.new_local().KIND"), "3");
  // The constant is no field of the class table; both reads above are answered by its __index.
  EXPECT_EQ(eval("rawget(test.Counted, 'KIND')"), "nil");
}

TEST_F(SchemeTest, NamespaceGettersAndSetters) {
  EXPECT_EQ(eval("test.LIMIT"), "42");
  EXPECT_EQ(eval("rawget(test, 'LIMIT')"), "nil");
  EXPECT_EQ(eval("test.current"), "nil");
  ASSERT_TRUE(run("test.current = test.Counted.instance()"));
  // The setter stores the address of the object itself, not of a copy or of the handle.
  EXPECT_EQ(bindingtest::gCurrent, &bindingtest::gSingleton);
  // Had the assignment made a raw field, later reads would bypass the getter and miss changes made
  // from C++.
  EXPECT_EQ(eval("rawget(test, 'current')"), "nil");
  EXPECT_EQ(eval("test.current:add(4)"), "4");
  ASSERT_TRUE(run("test.current = nil"));
  EXPECT_EQ(bindingtest::gCurrent, nullptr);
  // An assigned name hides a constant; a removed raw function is still found.
  ASSERT_TRUE(run("test.LIMIT = 7 test.difference = nil"));
  EXPECT_EQ(eval("test.LIMIT"), "7");
  EXPECT_EQ(eval("test.difference(3, 1)"), "2");
}

}  // namespace
