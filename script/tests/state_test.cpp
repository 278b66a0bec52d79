/*
 * Checks the Lua state from the C++ side: stack balance of protected calls, the route of error
 * reports, the closed standard libraries, the instruction budget, start and shutdown, and the
 * script stack in dumps and crash reports. Many tests mix run() and eval() with direct stack
 * access and compare lua_gettop before and after. Script errors go to the Lua function logMessage
 * when the script has one, which captureLogMessage() sets up, and to the log channel otherwise.
 * The dump tests bring text out of C functions called by Lua through file-level globals.
 */
#include <ucontext.h>

#include <cstring>

#include "app/gprj/config_flags.h"
#include "platform/crash/exception_report.h"
#include "script/lua/system/lua_error_handler.h"
#include "script/lua/vm/call.h"
#include "script/lua/vm/call_stack.h"
#include "script/lua/vm/ref.h"
#include "script_fixture.h"

namespace {

using scripttest::ScriptTest;

class StateTest : public ScriptTest {};

TEST_F(StateTest, AFailingCallRestoresTheStackAndReachesLogMessageWithTheTraceback) {
  start();
  captureLogMessage();
  // A marker below the call: the failure has to remove the function, its argument and the message
  // handler, but nothing beneath them.
  lua_pushinteger(L(), 7);
  int before = lua_gettop(L());
  ASSERT_EQ(luaL_loadstring(L(), "local a = ... error('boom ' .. a)"), 0);
  lua_pushstring(L(), "x");
  // Two results are asked for, yet a failed call leaves none and does not fill up with nils.
  EXPECT_FALSE(state()->pcall(L(), 1, 2));
  EXPECT_EQ(lua_gettop(L()), before);
  EXPECT_EQ(lua_tointeger(L(), -1), 7);
  lua_pop(L(), 1);
  EXPECT_EQ(eval("#logged"), "1");
  EXPECT_EQ(eval("logged[1].level"), "0");
  std::string text = eval("logged[1].text");
  // rfind from position 0 matches at the very start only. luaL_loadstring names a chunk after its
  // own source, which is why the position reads [string "..."] and not "test".
  EXPECT_EQ(text.rfind("[string \"local a = ... error('boom ' .. a)\"]:1: boom x", 0), 0u) << text;
  EXPECT_NE(text.find("\nstack traceback:\n"), std::string::npos) << text;
  // logMessage took the error, so it must not show up in the log channel as well.
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(StateTest, ACallThroughARefPassesItsArgumentsAndResults) {
  start();
  ASSERT_TRUE(run("function add(a, b, c) if c then return a + b end return 0 end"));
  lua::vm::Ref function(state());
  state()->getGlobal("add");
  function.store(L());
  // Measured after store(), so the comparison at the end covers the call alone.
  int before = lua_gettop(L());
  lua::vm::Call call(state(), &function);
  // A call goes through begin(), the pushes, invoke() with the number of results, and
  // popResults().
  call.begin();
  call.pushNumber(0.1f);
  call.pushNumber(2.0f);
  call.pushBoolean(true);
  EXPECT_EQ(call.argumentCount(), 3);
  ASSERT_TRUE(call.invoke(1));
  // Numbers cross as single precision.
  EXPECT_EQ(lua_tonumber(L(), -1), static_cast<double>(0.1f) + 2.0);
  // The results stay on the stack until here, so they have to be read before this line.
  call.popResults();
  EXPECT_EQ(lua_gettop(L()), before);
  function.release();
  EXPECT_FALSE(function.isSet());
}

// The message handler leaves with the call whatever the number of results.
TEST_F(StateTest, AProtectedCallLeavesExactlyItsResults) {
  start();
  struct Case {
    int results;
    int expected;
  };
  // The chunk returns 10, 11 and 12. A fixed count cuts that list to its first values, while
  // LUA_MULTRET keeps all three.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{LUA_MULTRET, 3}}) {
    lua_pushinteger(L(), 7);
    int before = lua_gettop(L());
    ASSERT_EQ(luaL_loadstring(L(), "local a = ... return a, a + 1, a + 2"), 0);
    lua_pushinteger(L(), 10);
    ASSERT_TRUE(state()->pcall(L(), 1, c.results)) << c.results;
    ASSERT_EQ(lua_gettop(L()), before + c.expected) << c.results;
    for (int i = 0; i < c.expected; ++i) EXPECT_EQ(lua_tointeger(L(), before + 1 + i), 10 + i) << c.results;
    EXPECT_EQ(lua_tointeger(L(), before), 7) << c.results;
    // Drops the results and the marker 7, so the next case starts at the same height.
    lua_settop(L(), before - 1);
  }
}

TEST_F(StateTest, AFailingCallThroughARefLeavesNothing) {
  start();
  captureLogMessage();
  ASSERT_TRUE(run("function fail(a) error('failed with ' .. a) end"));
  lua::vm::Ref function(state());
  state()->getGlobal("fail");
  function.store(L());
  int before = lua_gettop(L());
  lua::vm::Call call(state(), &function);
  call.begin();
  call.pushString("x");
  EXPECT_FALSE(call.invoke(2));
  // popResults() is also allowed after a failed invoke(); it must then take nothing that belongs
  // to the caller, although two results were asked for.
  call.popResults();
  EXPECT_EQ(lua_gettop(L()), before);
  EXPECT_NE(eval("logged[1].text").find("failed with x"), std::string::npos);
  function.release();
}

TEST_F(StateTest, TracebacksSurviveAScriptThatTakesDebugAway) {
  start();
  captureLogMessage();
  // The script clears the global before it fails, so the traceback cannot depend on looking debug
  // up at the time of the error.
  EXPECT_FALSE(run("debug = nil error('after debug')"));
  EXPECT_NE(eval("logged[1].text").find("stack traceback:"), std::string::npos);
}

TEST_F(StateTest, WithoutLogMessageAnErrorIsOneLogMessage) {
  start();
  EXPECT_FALSE(run("error('no receiver')"));
  // The error and its traceback are lines of one log record; LogCapture joins lines with the same
  // sequence number into one message.
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("no receiver"), std::string::npos);
  EXPECT_NE(log.messages[0].find("stack traceback:"), std::string::npos);
}

TEST_F(StateTest, AFailingLogMessageIsLoggedOnceWithTheErrorItReported) {
  start();
  ASSERT_TRUE(run("calls = 0 function logMessage(level, text) calls = calls + 1 error('broken receiver') end"));
  EXPECT_FALSE(run("error('first fault')"));
  // A count of 1 shows that the receiver's own error is not sent to the receiver again, which
  // would repeat without end. Both errors end up in the same log message.
  EXPECT_EQ(eval("calls"), "1");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("first fault"), std::string::npos);
  EXPECT_NE(log.messages[0].find("logMessage failed:"), std::string::npos);
  EXPECT_NE(log.messages[0].find("broken receiver"), std::string::npos);
  // The next error goes to logMessage again.
  EXPECT_FALSE(run("error('second fault')"));
  EXPECT_EQ(eval("calls"), "2");
}

TEST_F(StateTest, NotEnoughMemoryReachesNoScript) {
  start();
  captureLogMessage();
  // Goes to the log even though logMessage exists: a call into Lua could need memory again.
  lua::system::luaErrorHandler().report(lua::system::LuaErrorHandler::kNotEnoughMemory);
  EXPECT_EQ(eval("#logged"), "0");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "not enough memory");
}

TEST_F(StateTest, ALoadErrorIsReportedAndPushesNothing) {
  start();
  captureLogMessage();
  int before = lua_gettop(L());
  // The 7 is the length of the text without its terminating null.
  EXPECT_FALSE(state()->loadBuffer("x = = 1", 7, "=broken"));
  // Lua leaves an error message on the stack when a chunk does not compile; loadBuffer() has to
  // take it off.
  EXPECT_EQ(lua_gettop(L()), before);
  EXPECT_NE(eval("logged[1].text").find("broken:1:"), std::string::npos);
}

// An unset Ref and a Ref that holds nil are different states: the second is set, has the number
// kNil and pushes nil.
TEST_F(StateTest, RefsOfNilAndNone) {
  start();
  lua::vm::Ref ref(state());
  EXPECT_FALSE(ref.isSet());
  lua_pushnil(L());
  ref.store(L());
  EXPECT_TRUE(ref.isSet());
  EXPECT_TRUE(ref.isNil());
  EXPECT_EQ(ref.ref(), lua::vm::Ref::kNil);
  ref.push();
  EXPECT_TRUE(lua_isnil(L(), -1));
  lua_pop(L(), 1);
  ref.reset();
  EXPECT_FALSE(ref.isSet());
  state()->pushPointer(nullptr);
  EXPECT_TRUE(lua_isnil(L(), -1));
  state()->pushString(nullptr);
  EXPECT_TRUE(lua_isnil(L(), -1));
  // Null pointers and null strings push a nil each instead of nothing, so there are two values to
  // pop.
  state()->pop(2);
}

TEST_F(StateTest, NoLibraryRunsProgramsOrLoadsNativeCode) {
  start();
  EXPECT_EQ(eval("os.execute"), "nil");
  EXPECT_EQ(eval("io"), "nil");
  EXPECT_EQ(eval("package.loadlib"), "nil");
  // Two loaders remain after a normal start; with the prelude missing there is only one.
  EXPECT_EQ(eval("#package.loaders"), "2");
  // A C module's name is looked for as a script only.
  dir.write("socket/core.so", "not a script");
  // The dot in the module name stands for a folder, so the file just written would fit the name if
  // ".so" were tried. The last argument of find turns patterns off, so the dot in the message is
  // matched as it stands.
  EXPECT_EQ(eval("select(2, pcall(require, 'socket.core')):find('failed to find module: socket.core', 1, true) ~= nil"),
            "true");
}

// A Lua expression and the text that tostring must give for it.
struct Closed {
  const char* expression;
  const char* value;
};

// What a script reaches of the standard libraries outside developer mode.
const Closed kClosed[] = {
    {"io", "nil"},
    {"package.loaded.io", "nil"},
    {"debug", "nil"},
    {"package.loaded.debug", "nil"},
    {"os.exit", "nil"},
    {"os.remove", "nil"},
    {"os.rename", "nil"},
    {"os.getenv", "nil"},
    {"os.tmpname", "nil"},
    {"type(os.time) .. type(os.clock) .. type(os.date)", "functionfunctionfunction"},
    {"package.loaded.os == os", "true"},
    {"select(2, loadstring(string.dump(function() end))):find('precompiled chunk is refused', 1, true) ~= nil", "true"},
    {"select(2, load(function() local d = dumped dumped = nil return d end)):find('precompiled', 1, true) ~= nil",
     "true"},
    {"loadstring('return 1 + 1')()", "2"},
    {"select(2, pcall(string.rep, 'x', 2^31)):find('too large', 1, true) ~= nil", "true"},
    {"select(2, pcall(string.rep, 'xy', 2^30 + 1)):find('too long', 1, true) ~= nil", "true"},
    {"('ab'):rep(3)", "ababab"},
    {"('ab'):rep(0) .. ('ab'):rep(-1)", ""},
    {"select(2, loadfile('../etc/passwd')):find('below the script root', 1, true) ~= nil", "true"},
    {"select(2, loadfile('/etc/passwd')):find('no such script', 1, true) ~= nil", "true"},
    {"select(2, pcall(dofile)):find('bad argument #1', 1, true) ~= nil", "true"},
};

// In the string.rep rows, 2^31 is one more than a signed 32-bit integer holds, so the count itself
// is refused. The count 2^30 + 1 fits, but with two bytes each it makes 2147483650 bytes, which is
// too long.
TEST_F(StateTest, ScriptsRunClosed) {
  start();
  // One row feeds this global to load() through a reader function. The reader clears it on the
  // first call, so the second call returns nil and ends the input; the value serves for one
  // evaluation.
  ASSERT_TRUE(run("dumped = string.dump(function() return 1 end)"));
  for (const Closed& c : kClosed) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

TEST_F(StateTest, LoadfileAndDofileReadTheScriptTree) {
  dir.write("tools/answer.lua", "local n = ... return 40 + (n or 2), 'second'");
  dir.write("tools/broken.lua", "return = 1");
  // Starts with the mark of a precompiled Lua chunk and goes on as plain text, so the refusal
  // rests on the mark alone.
  dir.write("tools/dumped.lua", std::string("\x1bLua precompiled"));
  start();
  // loadfile returns a function, and the 1 passed to it gives 40 + 1 = 41.
  EXPECT_EQ(eval("loadfile('tools/answer.lua')(1)"), "41");
  EXPECT_EQ(eval("select(2, dofile('tools/answer.lua'))"), "second");
  EXPECT_NE(eval("select(2, loadfile('tools/broken.lua'))").find("tools/broken.lua:1:"), std::string::npos);
  // dofile raises its error, hence the pcall, while loadfile returns nil and the message.
  EXPECT_NE(eval("select(2, pcall(dofile, 'tools/dumped.lua'))").find("precompiled chunk is refused"),
            std::string::npos);
  EXPECT_NE(eval("select(2, pcall(dofile, 'tools/absent.lua'))").find("no such script"), std::string::npos);
}

TEST_F(StateTest, DebugIsOpenInDeveloperModeOnly) {
  // Set before start(), because the libraries are opened there.
  gprj::setDeveloperMode(true);
  start();
  EXPECT_EQ(eval("type(debug.getinfo)"), "function");
  EXPECT_EQ(eval("io"), "nil");
  // The flag is not part of the Lua state and would carry over into later tests.
  gprj::setDeveloperMode(false);
}

// The budget stops a script that never returns, even one that catches the
// error, and counts afresh from the next call.
TEST_F(StateTest, ARunawayScriptStopsAtItsBudget) {
  start();
  captureLogMessage();
  state()->setInstructionBudget(100000);
  EXPECT_FALSE(run("while true do end"));
  // The inner pcall catches the stop, but the outer loop has no budget left and is stopped too.
  EXPECT_FALSE(run("while true do pcall(function() while true do end end) end"));
  EXPECT_EQ(eval("#logged"), "2");
  EXPECT_NE(eval("logged[1].text").find("the script was stopped: it ran past its budget of 100000 instructions"),
            std::string::npos);
  EXPECT_NE(eval("logged[2].text").find("ran past its budget"), std::string::npos);
  EXPECT_TRUE(run("local n = 0 for i = 1, 1000 do n = n + i end"));
  // Coroutines count too.
  EXPECT_FALSE(run("coroutine.wrap(function() while true do end end)()"));
  // Zero turns the budget off: 300000 passes of the loop would otherwise exceed 100000
  // instructions.
  state()->setInstructionBudget(0);
  EXPECT_TRUE(run("for i = 1, 300000 do end"));
}

TEST_F(StateTest, ThePlatformAndConfigurationTexts) {
  start();
  EXPECT_EQ(eval("platform"), "linux");
  EXPECT_EQ(eval("configuration"), "master");
  EXPECT_EQ(eval("type(class)"), "function");
}

TEST_F(StateTest, ShutdownTwiceAndReinitialisation) {
  // Shutdown is allowed before any start and, as tried below, twice in a row.
  lua::system::shutdown();
  start();
  ASSERT_TRUE(run("leftover = 1"));
  lua::system::shutdown();
  lua::system::shutdown();
  EXPECT_EQ(lua::system::mainState(), nullptr);
  start();
  // The second start makes a fresh state, so globals of the first are gone.
  EXPECT_EQ(eval("leftover"), "nil");
  EXPECT_EQ(eval("type(EventsHandler)"), "table");
  // init() refuses while a state is running; it does not restart it.
  EXPECT_FALSE(lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize));
}

TEST_F(StateTest, APoolTooSmallForTheStateFailsTheStart) {
  EXPECT_FALSE(lua::system::init(lua::system::kScriptRoot, 8 * 1024));
  EXPECT_EQ(lua::system::mainState(), nullptr);
  // The failed start must leave nothing behind that blocks one with the normal pool size.
  start();
}

// Called from Lua: dumps the stack it is called from.
std::string gDump;
// The length dumpCallStack returned, without the terminating null, and below it the buffer size
// that the test sets before each run.
std::size_t gDumpLength = 0;
std::size_t gDumpCapacity = 0;

int dumpHere(lua_State*) {
  std::vector<char> buffer(gDumpCapacity);
  gDumpLength = lua::vm::dumpCallStack(buffer.data(), buffer.size(), nullptr);
  gDump = buffer.data();
  return 0;
}

TEST_F(StateTest, TheCallStackDump) {
  char buffer[16] = "untouched";
  EXPECT_EQ(lua::vm::dumpCallStack(buffer, sizeof buffer, nullptr), 0u);
  start();
  lua_register(L(), "dumpHere", dumpHere);
  const std::string code = "function inner() dumpHere() end\n(function() inner() end)()";
  gDumpCapacity = 2048;
  ASSERT_TRUE(run(code));
  EXPECT_EQ(gDump,
            "[C](-1):dumpHere\r\n"
            "test(1):inner\r\n"
            "test(2):?\r\n"
            "test(2):?\r\n");
  EXPECT_EQ(gDumpLength, gDump.size());
  // Stops at the first line that does not fit whole.
  gDumpCapacity = std::strlen("[C](-1):dumpHere\r\ntest(1):inner\r\n") + 4;
  ASSERT_TRUE(run(code));
  // The two whole lines take 18 + 15 = 33 bytes. The 4 bytes left over cannot hold the 11 bytes of
  // the next line, so it is not counted.
  EXPECT_EQ(gDumpLength, std::strlen("[C](-1):dumpHere\r\ntest(1):inner\r\n"));
  // Too small for the first line: nothing counted, the cut line kept.
  gDumpCapacity = 8;
  ASSERT_TRUE(run(code));
  EXPECT_EQ(gDumpLength, 0u);
  // Eight bytes hold seven characters and the terminating null.
  EXPECT_EQ(gDump, "[C](-1)");
}

// Builds a crash report without a crash: getcontext supplies the registers of this very function.
// The Lua argument is not used, so the test may also call it directly with null.
int reportHere(lua_State*) {
  static char text[sys::kReportCapacity];
  ucontext_t context;
  getcontext(&context);
  sys::ExceptionPointers p{sys::EXCEPTION_BREAKPOINT, 0, {0, 0}, &context};
  sys::buildExceptionReport(text, sizeof text, &p);
  gDump = text;
  return 0;
}

TEST_F(StateTest, CrashReportsCarryTheScriptStackWhileTheSystemRuns) {
  start();
  lua_register(L(), "reportHere", reportHere);
  ASSERT_TRUE(run("function deep() reportHere() end deep()"));
  EXPECT_NE(gDump.find("Lua callstack (most recent call first):\r\n[C](-1):reportHere\r\ntest(1):deep"),
            std::string::npos)
      << gDump;
  lua::system::shutdown();
  // With the system shut down there is no script stack, and the report has to leave that part out.
  reportHere(nullptr);
  EXPECT_EQ(gDump.find("Lua callstack"), std::string::npos);
}

}  // namespace
