// The scripts' frame tick: native timers, their messengers and lifetimes, and
// the chunks built on them (tickers, waits, flags, rectangles, main).
#include <string>

#include "app/ornp/hdl_timer.h"
#include "bindings/engine/script_timer.h"
#include "bindings/root.h"
#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "script/tests/script_fixture.h"

namespace {

using bindings::engine::ScriptTimer;

// Gives each test a running script state with the bindings registered and a timer collection that
// moves only when tick() is called, so the number of frames is exact.
class TimerTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The collection has to exist before the script state makes timers in it, and TearDown goes
    // the other way round: the state ends first, then the collection.
    ASSERT_TRUE(ornp::createTimerCollection());
    start();
    orn::luawrap::registerAll(L());
    // counter(name) counts calls with the step; method(name) counts a ticker's.
    ASSERT_TRUE(run("ticks = {} function counter(name) return function(dt) "
                    "ticks[name] = (ticks[name] or 0) + 1 last = dt end end "
                    "function method(name) return function(self) ticks[name] = (ticks[name] or 0) + 1 end end"));
  }
  void TearDown() override {
    ScriptTest::TearDown();
    ornp::destroyTimerCollection();
  }
  static void tick(float step = 0.02f) { ornp::getTimerCollection()->Update(step); }
  // select(2, ...) skips pcall's status, so what comes back is the error message.
  std::string failure(const std::string& code) { return eval("select(2, pcall(function() " + code + " end))"); }
  // A messenger whose handler counts the calls under the name.
  void messengerFor(const std::string& timer, const std::string& name) {
    // The messenger is a local of this chunk, so afterwards the script reaches it only through the
    // timer's property. The timer argument is Lua text, usually a global's name.
    ASSERT_TRUE(run("local m = lua.wrap.Messenger.new_local() lua_wrap_setMessengerHandler(m, counter('" + name +
                    "')) " + timer + "._luawrap_OnTimerMessenger = m"));
  }
};

TEST_F(TimerTest, ANativeTimerCallsItsMessengerUntilItIsCleared) {
  ASSERT_TRUE(run("t = ornp.luawrap.HDL_TIMER.new_local(5)"));
  // A timer without a messenger must survive a tick. This tick also shows that calls are not saved
  // up: the count below is 1, not 2.
  tick();
  EXPECT_EQ(eval("t._luawrap_OnTimerMessenger"), "nil");
  messengerFor("t", "t");
  // A step of 0.25 is exact in float, so the handler's argument prints back unchanged.
  tick(0.25f);
  EXPECT_EQ(eval("ticks.t"), "1");
  EXPECT_EQ(eval("last"), "0.25");
  EXPECT_EQ(eval("getmetatable(t._luawrap_OnTimerMessenger) == lua.wrap.Messenger"), "true");
  // Assigning an unknown name is ignored without an error, while nil takes the messenger off the
  // timer.
  ASSERT_TRUE(run("t.other = 3 t._luawrap_OnTimerMessenger = nil"));
  EXPECT_EQ(eval("t.other"), "nil");
  EXPECT_EQ(eval("t._luawrap_OnTimerMessenger"), "nil");
  tick();
  EXPECT_EQ(eval("ticks.t"), "1");
  EXPECT_EQ(eval("type(t.new) .. type(t.new_local) .. type(t.delete)"), "functionfunctionfunction");
}

TEST_F(TimerTest, OnlyAMessengerOrNilIsTaken) {
  ASSERT_TRUE(run("t = ornp.luawrap.HDL_TIMER.new_local(5)"));
  messengerFor("t", "t");
  // A number, a text, an object of another class and a plain table are each refused, with the same
  // message.
  for (const char* value : {"5", "'text'", "math.Vector3.new_local()", "{}"})
    EXPECT_NE(failure(std::string("t._luawrap_OnTimerMessenger = ") + value).find("lua.wrap.Messenger or nil expected"),
              std::string::npos)
        << value;
  tick();
  EXPECT_EQ(eval("ticks.t"), "1") << "a refused value leaves the messenger in place";
}

TEST_F(TimerTest, TimersTickInOrderAndAnErrorReachesLogMessage) {
  captureLogMessage();
  // The timer with 20 is made before the one with 10, so the expected order can only come from the
  // numbers, lowest first.
  ASSERT_TRUE(run("order = '' late = ornp.luawrap.HDL_TIMER.new_local(20) early = ornp.luawrap.HDL_TIMER.new_local(10) "
                  "local m = lua.wrap.Messenger.new_local() "
                  "lua_wrap_setMessengerHandler(m, function() order = order .. 'early ' error('tick failed') end) "
                  "early._luawrap_OnTimerMessenger = m "
                  "local n = lua.wrap.Messenger.new_local() "
                  "lua_wrap_setMessengerHandler(n, function() order = order .. 'late ' end) "
                  "late._luawrap_OnTimerMessenger = n"));
  // The early handler raises after adding its word. The late one must still run in the same tick,
  // and the error is logged once.
  tick();
  EXPECT_EQ(eval("order"), "early late ");
  ASSERT_EQ(eval("#logged"), "1");
  EXPECT_NE(eval("logged[1].text").find("tick failed"), std::string::npos);
}

TEST_F(TimerTest, OwnershipDecidesWhoEndsATimer) {
  ASSERT_TRUE(run("kept = ornp.luawrap.HDL_TIMER.new(1) owned = ornp.luawrap.HDL_TIMER.new_local(1)"));
  EXPECT_EQ(ScriptTimer::countOf(state()), 2);
  // delete acts only on a timer made with new; one from new_local ends when the script lets go of
  // it and the collector runs.
  ASSERT_TRUE(run("owned:delete()"));
  EXPECT_EQ(ScriptTimer::countOf(state()), 2) << "delete leaves a script-owned timer alone";
  // kept2 is a second reference to the same timer. Once kept:delete() has ended it, using kept2
  // must raise and not reach the timer.
  ASSERT_TRUE(run("owned = nil kept2 = kept collectgarbage() collectgarbage()"));
  EXPECT_EQ(ScriptTimer::countOf(state()), 1);
  ASSERT_TRUE(run("kept:delete()"));
  EXPECT_EQ(ScriptTimer::countOf(state()), 0);
  EXPECT_NE(failure("kept2:delete()").find("deleted"), std::string::npos);
}

TEST_F(TimerTest, AStatesShutdownEndsEveryTimerItHeld) {
  ASSERT_TRUE(run("a = ornp.luawrap.HDL_TIMER.new(3) b = ornp.luawrap.HDL_TIMER.new_local(4) "
                  "ornp.luawrap.HDL_TIMER.new(5) ornp.luawrap.HDL_TIMER.new_local(6)"));
  messengerFor("a", "a");
  messengerFor("b", "b");
  ASSERT_TRUE(run("x = Ticker() x.OnTimer = method('x') x:Start()"));
  tick();
  // The pointer is saved so that the count can still be asked for once the state is closed. Five
  // are expected: the four made above and the one behind the ticker.
  const lua::vm::State* closed = state();
  EXPECT_EQ(ScriptTimer::countOf(closed), 5);
  lua::system::shutdown();
  EXPECT_EQ(ScriptTimer::countOf(closed), 0);
  tick();  // nothing left to call into the closed state
  // A state started afterwards must begin with no timers from the one before.
  start();
  orn::luawrap::registerAll(L());
  EXPECT_EQ(ScriptTimer::countOf(state()), 0);
}

TEST_F(TimerTest, TickersShareOneTimer) {
  // However many tickers are started, one native timer drives them; the count below stays 1 for
  // two.
  ASSERT_TRUE(run("a = Ticker() b = Ticker() a.OnTimer = method('a') b.OnTimer = method('b') a:Start() b:Start()"));
  EXPECT_EQ(eval("Ticker.timer ~= nil and getmetatable(Ticker.timer) == Ticker.Timer"), "true");
  EXPECT_EQ(ScriptTimer::countOf(state()), 1);
  tick();
  ASSERT_TRUE(run("a:Stop()"));
  tick();
  // a was stopped after the first tick and has 1, while b went on and has 2.
  EXPECT_EQ(eval("ticks.a .. ' ' .. ticks.b"), "1 2");
  // IsStarted has three answers: false once stopped, true while running, nil for a ticker that was
  // never started.
  EXPECT_EQ(eval("tostring(a:IsStarted()) .. ' ' .. tostring(b:IsStarted()) .. ' ' .. tostring(Ticker():IsStarted())"),
            "false true nil");
  // Being started does not keep a ticker alive: when the script drops b, the collector takes it
  // and its calls end.
  ASSERT_TRUE(run("b = nil collectgarbage() collectgarbage()"));
  tick();
  EXPECT_EQ(eval("ticks.b"), "2") << "a ticker nothing holds drops out";
}

TEST_F(TimerTest, FlagsAndRectangles) {
  // Flag(3, 5) tells a bitwise or from a sum: 3 and 5 share bit 1, so the result is 7 and not 8.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Flag(1, 2, 4)", "7"},
      {"Flag()", "0"},
      {"Flag(3, 5)", "7"},
      {"(function(r) return r.x1 .. ' ' .. r.y1 .. ' ' .. r.x2 .. ' ' .. r.y2 end)(Rect(1, 2, 3.5, 4))", "1 2 3.5 4"},
      {"getmetatable(Rect(0, 0, 1, 1)) == r3dRECT", "true"},
      {"r3dRECT.new_local().x2", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

TEST_F(TimerTest, WaitResumesOnATickAfterTheConditionHolds) {
  // The manager must be set up before a thread can wait. The thread stops inside Wait, and resumed
  // stays nil until the condition gives true.
  ASSERT_TRUE(run("initThreadManager() ready = false "
                  "startThread(function() Wait(function() return ready end) resumed = true end)"));
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(eval("resumed"), "nil");
  // Setting the flag alone resumes nothing, since the condition is looked at on a tick. Two ticks
  // are given for it, and the finished wait must leave the list of conditions empty.
  ASSERT_TRUE(run("ready = true"));
  EXPECT_EQ(eval("resumed"), "nil");
  tick();
  tick();
  EXPECT_EQ(eval("resumed"), "true");
  EXPECT_EQ(eval("#wait_ticker.conditions"), "0");
}

TEST_F(TimerTest, NamedScriptsRunInEnvironmentsOfTheirOwn) {
  orn::luawrap::initScripts(state());
  // The script's x lands in its own environment and not in the globals, yet it can still see the
  // global Flag.
  ASSERT_TRUE(run("loadNamedScript('a', 'x = 5 seen = Flag ~= nil', 'a.lua')"));
  EXPECT_EQ(eval("__namedScripts.a.x .. ' ' .. tostring(__namedScripts.a.seen) .. ' ' .. tostring(x)"), "5 true nil");
  // The text does not compile, so the error names the chunk b.lua and no environment is left under
  // b.
  EXPECT_NE(failure("loadNamedScript('b', 'x = = 1', 'b.lua')").find("b.lua"), std::string::npos);
  EXPECT_EQ(eval("__namedScripts.b"), "nil");
  ASSERT_TRUE(run("unloadNamedScript('a')"));
  EXPECT_EQ(eval("__namedScripts.a"), "nil");
}

TEST_F(TimerTest, MainRoutesPrintAndErrorsToTheSink) {
  // The sink must be there before initScripts, because main writes its lines while it is being
  // loaded.
  testing_output::LogCapture sink(nullptr, vel::MSG_DEBUG);
  orn::luawrap::initScripts(state());
  std::string text = sink.text();
  std::size_t mainLine = text.find("SystemLib main.lua executed!");
  ASSERT_NE(mainLine, std::string::npos) << text;
  EXPECT_LT(mainLine, text.find("game system lua executed"));
  EXPECT_EQ(eval("gcticker:IsStarted()"), "true");
  sink.lines.clear();
  // The chunk fails by design: run() is false because of error(), after the warning has already
  // been printed. Both texts must reach the sink, and the warning's arguments are joined with a
  // space.
  ASSERT_FALSE(run("printWarning('net', 'link', 3) error('a script error')"));
  text = sink.text();
  EXPECT_NE(text.find("link 3"), std::string::npos) << text;
  EXPECT_NE(text.find("a script error"), std::string::npos) << text;
}

}  // namespace
