/*
 * Runs the Lua prelude through the real script system: classes, string splitting, weak sets and
 * pools, event messengers, threads, assertions and the text form of saved values. The fixture
 * tests call start(), run a chunk with run() and compare the tostring text that eval() returns.
 * Chunks share nothing but Lua globals, so whatever a later eval() reads must not be a local of an
 * earlier chunk. The last test does without the fixture: it mounts a packed archive and therefore
 * does its own init, shutdown and mount table cleanup.
 */
#include <filesystem>
#include <fstream>

#include "fs/archive/game_archive_random_access_driver.h"
#include "script/lua/system/prelude.h"
#include "script/lua/vm/call.h"
#include "script/lua/wrap/messenger.h"
#include "script_fixture.h"

namespace {

using scripttest::ScriptTest;

class PreludeTest : public ScriptTest {};

TEST_F(PreludeTest, ClassesRunConstructAndSeeTheirBase) {
  start();
  // The 7 goes from the class call to construct, which stores it in n; hello is found in Base, one
  // step up, and gives "base 7".
  ASSERT_TRUE(run("Base = class() function Base:hello() return 'base ' .. self.n end "
                  "Derived = class(Base) function Derived:construct(n) self.n = n end "
                  "d = Derived(7) plain = class()()"));
  EXPECT_EQ(eval("d:hello()"), "base 7");
  EXPECT_EQ(eval("getmetatable(d) == Derived"), "true");
  // An instance of a class without a base or construct is an empty table, so next() finds no key.
  EXPECT_EQ(eval("next(plain)"), "nil");
}

TEST_F(PreludeTest, StringSplit) {
  start();
  // The separator is a Lua pattern, so the dot needs its '%'; a bare '.' would match every
  // character.
  EXPECT_EQ(eval("table.concat(string.split('a.b.c', '%.'), '|')"), "a|b|c");
  EXPECT_EQ(eval("#string.split('a.b.c', '%.')"), "3");
  EXPECT_EQ(eval("table.concat(string.split('abc', '%.'), '|')"), "abc");
  // Two separators in a row keep the empty piece between them.
  EXPECT_EQ(eval("table.concat(string.split('a..b', '%.'), '|')"), "a||b");
}

TEST_F(PreludeTest, WeakSetsAndPools) {
  start();
  // The first table is held by the set alone and must vanish in the collection, while kept is also
  // a global, so n ends at 1. The pooled object loses its last script reference when the do block
  // ends, and the collections let the pool take it back.
  ASSERT_TRUE(run("s = WeakSet() s:Add({}) kept = {} s:Add(kept) collectgarbage() "
                  "n = 0 for v in s:Values() do n = n + 1 end "
                  "made = 0 pool = Pool(function() made = made + 1 return {} end) "
                  "do local p = pool:getObject() p.x = 5 firstX = p.x end collectgarbage() collectgarbage() "
                  "again = pool:getObject()"));
  EXPECT_EQ(eval("n"), "1");
  EXPECT_EQ(eval("firstX"), "5");
  EXPECT_EQ(eval("made"), "1");
  // The object comes back with its old fields: x is still 5, so whoever takes one from a pool has
  // to reset it.
  EXPECT_EQ(eval("again.x"), "5");
}

TEST_F(PreludeTest, EventsHandlerMakesMessengersForItsMethodsOnly) {
  start();
  ASSERT_TRUE(run("Handler = class(EventsHandler) function Handler:OnStart(a, b) self.got = a + b end "
                  "source = {} h = Handler(source, {'OnTimer', 'OnStart'})"));
  // OnTimer is in the list, but Handler has no such method, so the source gets no field for it and
  // one messenger is counted, not two.
  EXPECT_EQ(eval("source._luawrap_OnTimerMessenger"), "nil");
  EXPECT_EQ(eval("#h.messengers"), "1");
  lua_getglobal(L(), "source");
  lua_getfield(L(), -1, "_luawrap_OnStartMessenger");
  lua::wrap::Messenger* messenger = lua::wrap::toMessenger(L(), -1);
  // The pointer stays valid after the pop, because the global source still holds the messenger.
  lua_pop(L(), 2);
  ASSERT_NE(messenger, nullptr);
  // No self is pushed: the handler supplies h itself, and OnStart stores 2 + 3 = 5 in it.
  lua::vm::Call call(state(), &messenger->handler());
  call.begin();
  call.pushNumber(2);
  call.pushNumber(3);
  ASSERT_TRUE(call.invoke(0));
  call.popResults();
  EXPECT_EQ(eval("h.got"), "5");
  EXPECT_EQ(eval("h:createMessenger(nil)"), "nil");
}

TEST_F(PreludeTest, AMessengerDoesNotKeepItsHandlerObjectAlive) {
  start();
  // watch has weak keys, so its entry does not hold h. Of the do block, only the messenger
  // survives in a global; if it held h strongly, the key would still be there after the
  // collections.
  ASSERT_TRUE(run("Handler = class(EventsHandler) function Handler:OnTick() end "
                  "watch = setmetatable({}, {__mode = 'k'}) "
                  "do local source = {} local h = Handler(source, {'OnTick'}) watch[h] = true "
                  "keptMessenger = source._luawrap_OnTickMessenger end "
                  "collectgarbage() collectgarbage()"));
  EXPECT_EQ(eval("next(watch)"), "nil");
}

TEST_F(PreludeTest, ThreadsRunUntilDeadAndReportTheirErrors) {
  start();
  // T yields once and outlives the first update, while B fails and is dropped, so afterOne is 1.
  // The second update runs T to its end. B's error goes to the function given to the Manager and
  // does not stop the other thread.
  ASSERT_TRUE(run("errors = {} m = threading.Manager(function(e) errors[#errors + 1] = e end) "
                  "T = class(threading.Thread) function T:run() steps = (steps or 0) + 1 self:yield() "
                  "steps = steps + 1 end "
                  "B = class(threading.Thread) function B:run() error('thread fault') end "
                  "m:start(T()) m:start(B()) m:update() afterOne = #m.threads m:update()"));
  EXPECT_EQ(eval("steps"), "2");
  EXPECT_EQ(eval("afterOne"), "1");
  EXPECT_EQ(eval("#m.threads"), "0");
  EXPECT_NE(eval("errors[1]").find("thread fault"), std::string::npos);
}

struct AssertionCase {
  const char* call;
  const char* error;  // null: passes
};

// assertLess takes the bound first: (3, 2) passes because 2 is below 3. assertTablesValuesEqual
// compares nested tables by content, yet its message shows a nested table just as "table". The
// vector rows measure distance: offsets 3 and 4 give 5, which is over the limit of 1.
const AssertionCase kAssertions[] = {
    {"assertEquals(1, 1)", nullptr},
    {"assertEquals(1, 2)", "1 != 2"},
    {"assertNotEquals(1, 1)", "1 == 1"},
    {"assertTrue(1)", "1 not true"},
    {"assertFalse(nil)", "nil not false"},
    {"assertNil(false)", "false not nil"},
    {"assertNotNil(nil)", "nil is nil"},
    {"assertLess(3, 2)", nullptr},
    {"assertLess(2, 3)", "3 not less than 2"},
    {"assertStringContains('abc', 'x')", "\"abc\" doesn't contain \"x\""},
    {"assertTablesEqual({a = 1}, {a = 1})", nullptr},
    {"assertTablesEqual({a = 1}, {a = 2})", "{a=\"1\"} != {a=\"2\"}"},
    {"assertTablesValuesEqual({a = {b = 1}}, {a = {b = 1}})", nullptr},
    {"assertTablesValuesEqual({a = {}}, {a = 1})", "{a=\"table\"} != {a=\"1\"}"},
    {"assertTablesValuesNotEqual({a = {b = 1}}, {a = {b = 1}})", "{a=\"table\"} == {a=\"table\"}"},
    {"assertAlmostEquals(1, 1.05, 0.1)", nullptr},
    {"assertAlmostEquals(1, 2, 0.5)", "1 > 0.5(expected=1, actual=2)"},
    {"assertNotAlmostEquals(1, 1.25, 0.5)", "0.25 <= 0.5"},
    {"assertR3dVAlmostEquals({x = 0, y = 0, z = 0}, {x = 3, y = 4, z = 0}, 1)", "5 not less than 1"},
    {"assertR3dVNotAlmostEquals({x = 0, y = 0, z = 0}, {x = 3, y = 4, z = 0}, 1)", nullptr},
    {"assertR3dVNotAlmostEquals({x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 1)", "1 not less than 0"},
};

class AssertionTest : public PreludeTest, public testing::WithParamInterface<AssertionCase> {};

TEST_P(AssertionTest, ErrorText) {
  start();
  std::string call = GetParam().call;
  // The inner pcall keeps the failure as a value in message; without it the error would make run()
  // itself return false.
  ASSERT_TRUE(run("ok, message = pcall(function() " + call + " end)"));
  if (!GetParam().error) {
    EXPECT_EQ(eval("ok"), "true") << eval("message");
    return;
  }
  EXPECT_EQ(eval("ok"), "false");
  std::string message = eval("message");
  EXPECT_NE(message.find(GetParam().error), std::string::npos) << message;
}

// Test names end in the row's index, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, AssertionTest, testing::ValuesIn(kAssertions));

TEST_F(PreludeTest, TheTextFormRoundTrips) {
  start();
  // The text 'x>y' holds the same '>' that ends the head of a saved value, so reading must not
  // stop or split there.
  ASSERT_TRUE(run("out = StringStream() Saver({a = true, n = 2.5, s = 'x>y'}):dump(DataWriter(out)) "
                  "back = Loader(DataReader(StringInputStream(out.result))):load()"));
  EXPECT_EQ(eval("back.a and back.n == 2.5 and back.s == 'x>y'"), "true");
  // The output belongs to the instance; kept in the class, it would leak into the next stream.
  EXPECT_EQ(eval("StringStream.result"), "nil");
  ASSERT_TRUE(run("o = StringStream() Saver(12):dump(DataWriter(o))"));
  EXPECT_EQ(eval("o.result"), "number:2>12");
  EXPECT_NE(eval("select(2, pcall(function() Loader(DataReader(StringInputStream('table:'))):load() end))")
                .find("the data ends"),
            std::string::npos);
}

TEST_F(PreludeTest, ABrokenPreludeFileSparesTheRest) {
  // The test folder is mounted first: its prelude texts hide the game's.
  dir.write("prelude/string_split.lua", "this is not lua");
  // One file fails to compile and this one fails while running. Both must be written before
  // start(), which loads the prelude.
  dir.write("prelude/threading.lua", "error('threading fails')");
  start();
  EXPECT_EQ(eval("string.split"), "nil");
  EXPECT_EQ(eval("threading"), "nil");
  EXPECT_EQ(eval("type(EventsHandler)"), "table");
  EXPECT_EQ(eval("type(Saver)"), "table");
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_NE(log.messages[0].find("string_split.lua:1:"), std::string::npos) << log.messages[0];
  EXPECT_NE(log.messages[1].find("threading fails"), std::string::npos) << log.messages[1];
}

TEST_F(PreludeTest, AMissingPreludeLeavesNoNativeLoader) {
  // SetUp has already mounted the script folders, so a new empty table takes their place and each
  // prelude text is missing.
  fs::async::MountTable::destroy();
  ASSERT_TRUE(fs::async::MountTable::create());
  start();
  EXPECT_EQ(log.messages.size(), std::size(lua::system::kPreludeTexts));
  EXPECT_EQ(eval("#package.loaders"), "1");
  EXPECT_EQ(eval("package.loadlib"), "nil");
}

// The game reads its scripts from "scripts.ga", packed from data/scripts.
TEST(PreludeFromArchive, ScriptsRunFromTheArchive) {
  ASSERT_TRUE(fs::async::MountTable::create());
  // The archive is opened by a path of the mount table, so the folder that holds it is mounted at
  // the root first.
  auto root = fs::async::win32::createWin32PathDriver(2, SCRIPT_ARCHIVE_DIR, false);
  ASSERT_TRUE(fs::async::MountTable::get()->mount(root, "/"));
  auto archive = fs::async::gamearchive::createRandomAccessDriver(8, "/scripts.ga", false);
  ASSERT_TRUE(fs::async::MountTable::get()->mount(archive, "/scripts/"));
  scripttest::LogCapture log;
  ASSERT_TRUE(lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize));
  EXPECT_TRUE(log.messages.empty());
  lua::vm::State* s = lua::system::mainState();
  const char code[] = "assertEquals('a|b', table.concat(string.split('a.b', '%.'), '|'))";
  // The size leaves out the terminating null, which is not part of the chunk.
  EXPECT_TRUE(s->loadBuffer(code, sizeof code - 1, "=test") && s->pcall(s->luaState(), 0, 0));
  lua::system::shutdown();
  fs::async::MountTable::destroy();
}

}  // namespace
