// Script handlers of the game's events over the real hub: script classes
// derived from orn.GameEventHandler, their bridges added through
// orn.GameEventManager, events raised on the hub as the game raises them.
#include <string>

#include "app/orn/game_event_manager.h"
#include "bindings/events/game_event_handler.h"
#include "bindings/root.h"
#include "net/lobby/room.h"
#include "script/tests/script_fixture.h"

namespace {

using orn::GameEventManager;
using orn::luawrap::GameEventHandler;

// Objects the events pass; the bridge only ever passes their addresses on.
struct Opaque {
  // The value is never read. What matters is that two Opaque objects have different addresses, so
  // handles made from them can be told apart.
  int unused = 0;
};

// A room the test owns: the handles' references never delete it.
class KeptRoom final : public net::lobby::Room {
 public:
  // The test's own reference: refCount() reads 1 while no script holds the room and 2 while one
  // handle does.
  KeptRoom() { addRef(); }
  std::uint32_t extMaxPlayers() override { return 6; }
  std::uint32_t extNumPlayers() override { return 2; }
  bool extIsOpened() override { return true; }
  bool extIsLocalUserOwner() override { return false; }
  const char* extCustomAttribute() override { return ""; }
  const char* extOwnerName() override { return "host"; }
  const char* intMemberName(std::uint32_t) override { return nullptr; }
  const char* intLocalUserName() override { return "me"; }
  void lock() override {}
  void unlock() override {}
  // Empty because the room is a member of the fixture and ends with it; deleting it here would
  // free memory that never came from new.
  void deleteThis() override {}
};

// Each test raises events on the hub in C++ and reads the outcome back from Lua. The recording
// methods append one line per call to the global calls and keep the raw arguments in last, so a
// test can compare the text or inspect the handles themselves. Because last holds real handles, it
// also keeps what they refer to alive.
class GameEventBridgeTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The hub must exist before the script below runs, since HUB is taken from instance() there.
    ASSERT_TRUE(GameEventManager::create());
    start();
    orn::luawrap::registerAll(L());
    // A handler that writes each call down as "event: type type ...".
    ASSERT_TRUE(run("calls = {} HUB = orn.GameEventManager.instance()"
                    " function describe(...) local t = {} for i = 1, select('#', ...) do"
                    "   local v = select(i, ...) t[i] = type(v) == 'userdata' and 'handle' or tostring(v) end"
                    "   return table.concat(t, ' ') end"
                    " Recorder = class(orn.GameEventHandler)"
                    " function record(name) Recorder[name] = function(self, ...)"
                    "   assert(getmetatable(self) == Recorder) calls[#calls + 1] = name .. ': ' .. describe(...)"
                    "   last = {...} end end"));
  }
  void TearDown() override {
    // Closing the state takes its bridges out of the hub, so the hub has to outlive the state.
    lua::system::shutdown();
    GameEventManager::destroy();
    ScriptTest::TearDown();
  }

  // Dereferenced unchecked: valid from the create() in SetUp until the destroy() in TearDown.
  static GameEventManager& hub() { return *GameEventManager::get(); }
  // The recorder with methods for the named events, added to the hub as R.
  void addRecorder(const std::string& events) {
    // The names are split at whitespace and become methods of Recorder before the instance is
    // made. The hub is given the bridge, R.this, not the script object R. A failed ASSERT returns
    // from this helper alone; the calling test goes on.
    ASSERT_TRUE(run("for name in string.gmatch('" + events + "', '%S+') do record(name) end"
                    " R = Recorder() HUB:addHandler(R.this)"));
  }
  std::string calls() { return eval("table.concat(calls, '; ')"); }

  Opaque a, b;
  KeptRoom room;
};

TEST_F(GameEventBridgeTest, EventsReachTheMethodsWithTheirArguments) {
  addRecorder("onDeviceLost onWidgetEvent onAiPassUnderneathCar onAiBrokeObject onPlayerEnterVolume "
              "onCommonDataLoaded onPadPortChange onNpScoreLocalUpdated onCheatPressed "
              "onNavigationWidgetExtendedEvent onRoomMessage onConnexionComplete");
  // The stack height once the recorder is in place. Each event must bring the stack back to it, or
  // values would pile up with every event raised.
  int top = lua_gettop(L());
  struct Case {
    // A plain function pointer, so the lambdas can capture nothing: the objects come in as
    // parameters and hub() is static.
    void (*raise)(Opaque& a, Opaque& b);
    const char* call;
  };
  // Null strings and pointers arrive as nil and still count as arguments, because describe walks
  // select('#', ...) rather than a table's length. The fractions used, such as 0.25 and -4.5, are
  // exact in binary, so their text is exact too.
  const Case cases[] = {
      // Only self: the describer sees nothing.
      {[](Opaque&, Opaque&) { hub().onDeviceLost(); }, "onDeviceLost: "},
      {[](Opaque&, Opaque&) { hub().onWidgetEvent(-3, "a", nullptr, "c"); }, "onWidgetEvent: -3 a nil c"},
      {[](Opaque&, Opaque&) { hub().onAiPassUnderneathCar(1.5f, 7); }, "onAiPassUnderneathCar: 1.5 7"},
      {[](Opaque&, Opaque&) { hub().onAiBrokeObject(0.25f, 2, -4.5f); }, "onAiBrokeObject: 0.25 2 -4.5"},
      {[](Opaque& a, Opaque&) { hub().onPlayerEnterVolume(reinterpret_cast<game::Vehicle*>(&a), "gate"); },
       "onPlayerEnterVolume: handle gate"},
      {[](Opaque&, Opaque&) { hub().onCommonDataLoaded(nullptr); }, "onCommonDataLoaded: nil"},
      {[](Opaque&, Opaque&) { hub().onPadPortChange(2, true); }, "onPadPortChange: 2 true"},
      {[](Opaque&, Opaque&) { hub().onNpScoreLocalUpdated(4000000000u, false, -1); },
       "onNpScoreLocalUpdated: 4000000000 false -1"},
      {[](Opaque&, Opaque&) { hub().onCheatPressed(12); }, "onCheatPressed: 12"},
      {[](Opaque&, Opaque&) { hub().onNavigationWidgetExtendedEvent(nullptr, 3, 1); },
       "onNavigationWidgetExtendedEvent: nil 3 1"},

      {[](Opaque& a, Opaque&) {
         // Numbers pass through a float. 4294967295 needs 32 significant bits and rounds up to
         // 4294967296, while the 4000000000 above is 1953125 * 2^11 and fits in 24 bits unchanged.
         hub().onConnexionComplete(reinterpret_cast<net::lobby::SimplePagingLobby*>(&a), 65535, 4294967295u);
       },
       "onConnexionComplete: handle 65535 4294967296"},
  };
  for (const Case& c : cases) {
    // The methods look up the global calls each time they run, so a new table is enough to leave
    // one event's text in it.
    ASSERT_TRUE(run("calls = {}"));
    c.raise(a, b);
    EXPECT_EQ(calls(), c.call);
    EXPECT_EQ(lua_gettop(L()), top);
  }
}

// Lobbies, rooms and navigation widgets come as handles of their classes.
TEST_F(GameEventBridgeTest, LobbyEventsPassHandlesOfTheLobbyClasses) {
  addRecorder("onRoomMessage onRoomJoinComplete");
  auto* lobby = reinterpret_cast<net::lobby::SimplePagingLobby*>(&a);
  hub().onRoomMessage(lobby, &room, "from", "hello");
  EXPECT_EQ(calls(), "onRoomMessage: handle handle from hello");
  EXPECT_EQ(eval("getmetatable(last[1]) == net.lobby.SimplePagingLobby and getmetatable(last[2]) == net.lobby.Room"),
            "true");
  // The room is a real object, so a method can be called through its handle. The lobby is an
  // Opaque behind a cast, and its handle may be compared but not used.
  EXPECT_EQ(eval("last[2]:extOwnerName()"), "host");
  // The script's handle holds its own reference until it is collected.
  EXPECT_EQ(room.refCount(), 2);
  // calls holds nothing but strings, so last is what keeps the room's handle alive; once it is
  // dropped, collection gives the reference back.
  ASSERT_TRUE(run("last = nil collectgarbage() collectgarbage()"));
  EXPECT_EQ(room.refCount(), 1);
  hub().onRoomJoinComplete(lobby, 9, nullptr);
  EXPECT_EQ(eval("last[2] .. ' ' .. tostring(last[3])"), "9 nil");
}

TEST_F(GameEventBridgeTest, VehiclesAndFloatsComeWhereTheEventPutsThem) {
  addRecorder("onPlayerDamagedAi onAiDamagedPlayer onAiPassUnderneathCar onAiBrokeObject onAiEnterVolume");
  auto* first = reinterpret_cast<game::Vehicle*>(&a);
  auto* second = reinterpret_cast<game::Vehicle*>(&b);
  hub().onPlayerDamagedAi(first, second);
  // Two vehicles must give two different handles, which would fail if one pointer were passed
  // twice.
  EXPECT_EQ(eval("#last .. ' ' .. tostring(last[1] ~= last[2])"), "2 true");
  EXPECT_EQ(eval("getmetatable(last[1]) == game.Vehicle and getmetatable(last[2]) == game.Vehicle"), "true");
  hub().onAiDamagedPlayer(first);
  EXPECT_EQ(eval("#last"), "1");
  hub().onAiEnterVolume("pit", 4, nullptr);
  hub().onAiPassUnderneathCar(2.0f, 1);
  hub().onAiBrokeObject(0.5f, 3, 1.0f);
  // calls is not cleared between these events, so the text also shows their order. Whole floats
  // print without a fraction: 2.0f as 2.
  EXPECT_EQ(calls(),
            "onPlayerDamagedAi: handle handle; onAiDamagedPlayer: handle; onAiEnterVolume: pit 4 nil; "
            "onAiPassUnderneathCar: 2 1; onAiBrokeObject: 0.5 3 1");
}

TEST_F(GameEventBridgeTest, NarrowAndUnsignedNumbersArriveAsTheirValues) {
  addRecorder("onSearchComplete onNpScoreContextInitFinished onRoomLeaveComplete");
  auto* lobby = reinterpret_cast<net::lobby::SimplePagingLobby*>(&a);
  // Read as signed 16-bit and 8-bit numbers, 65535 and 255 would both turn into -1, the value the
  // last argument really has.
  hub().onSearchComplete(lobby, 65535, 255, -1);
  EXPECT_EQ(eval("last[2] .. ' ' .. last[3] .. ' ' .. last[4]"), "65535 255 -1");
  // Above 32767, so a signed 16-bit reading would give -25536.
  hub().onRoomLeaveComplete(lobby, 40000);
  EXPECT_EQ(eval("last[2]"), "40000");
  // A float keeps 24 bits: the low bit of 2^24 + 1 is lost, and 2^32 - 1
  // becomes 2^32 without turning negative.
  hub().onNpScoreContextInitFinished((1u << 24) + 1, true);
  // The format prints every digit, so the rounding shows whatever precision tostring uses.
  EXPECT_EQ(eval("string.format('%.0f', last[1])"), "16777216");
  hub().onNpScoreContextInitFinished(0xFFFFFFFFu, true);
  EXPECT_EQ(eval("string.format('%.0f', last[1])"), "4294967296");
}

TEST_F(GameEventBridgeTest, MarkersVideosAndGameEntriesAreBareHandles) {
  addRecorder("onAddMarker onVideoEnded onMPGameDeleted onSetMarkerVisibility");
  struct Case {
    void (*raise)(void* object);
  };
  const Case cases[] = {
      {[](void* o) { hub().onAddMarker(o); }},
      {[](void* o) { hub().onVideoEnded(o); }},
      {[](void* o) { hub().onMPGameDeleted(o); }},
      {[](void* o) { hub().onSetMarkerVisibility(o, true); }},
  };
  for (const Case& c : cases) {
    c.raise(&a);
    // With no metatable there is no class behind the handle: a script can keep it and pass it on,
    // but indexing it raises an error, as the next check shows.
    EXPECT_EQ(eval("type(last[1]) .. ' ' .. tostring(getmetatable(last[1]))"), "userdata nil");
    EXPECT_EQ(eval("select(2, pcall(function() return last[1].x end)):match('attempt to index .*a userdata value') ~= nil"),
              "true");
  }
  // Two events about one marker give handles a script tells apart only by
  // what it kept; a null marker is nil.
  hub().onAddMarker(nullptr);
  EXPECT_EQ(eval("last[1]"), "nil");
}

TEST_F(GameEventBridgeTest, AnEventWithoutAMethodMakesNoCall) {
  addRecorder("onDeviceLost");
  int top = lua_gettop(L());
  // A method the class lacks leaves its messenger nil, and the event then finds nothing to call.
  EXPECT_EQ(eval("R.this._luawrap_onDeviceRestoredMessenger"), "nil");
  EXPECT_EQ(eval("getmetatable(R.this._luawrap_onDeviceLostMessenger) == lua.wrap.Messenger"), "true");
  hub().onDeviceRestored();
  hub().onVehicleFinished(nullptr, 1.0f);
  EXPECT_EQ(calls(), "");
  EXPECT_EQ(lua_gettop(L()), top);
}

// Every slot with a counting messenger: the event without a script name
// still reaches none of them.
TEST_F(GameEventBridgeTest, TheHubsUnnamedEventNeverReachesScripts) {
  ASSERT_TRUE(run("count = 0 B = orn.luawrap.GameEventHandler.new_local() HUB:addHandler(B)"
                  " M = lua.wrap.Messenger.new_local() lua_wrap_setMessengerHandler(M, function() count = count + 1 end)"));
#define ORN_ASSIGN(name) ASSERT_TRUE(run("B._luawrap_" #name "Messenger = M"));
  ORN_SCRIPT_EVENTS(ORN_ASSIGN)
#undef ORN_ASSIGN
  hub().onMPGameInitAndStartGame();
  // Every listed slot of B shares the messenger M, so a call through any of them would raise the
  // count. The listed event raised next brings it to 1, which proves that M does count and that
  // the 0 means something.
  EXPECT_EQ(eval("count"), "0");
  hub().onMPGameListUpdated();
  EXPECT_EQ(eval("count"), "1");
}

TEST_F(GameEventBridgeTest, EachPropertyReadsBackWhatWasAssignedAndOtherNamesAreIgnored) {
  ASSERT_TRUE(run("B = orn.luawrap.GameEventHandler.new_local() M = lua.wrap.Messenger.new_local()"
                  " N = lua.wrap.Messenger.new_local()"));
  // Counts the expansions of the macro, so that adding or removing an event in ORN_SCRIPT_EVENTS
  // makes this test fail until the number is changed with it.
  int properties = 0;
#define ORN_READ_BACK(name)                                                                    \
  {                                                                                            \
    const std::string p = "B._luawrap_" #name "Messenger";                                     \
    EXPECT_EQ(eval(p), "nil");                                                                 \
    ASSERT_TRUE(run(p + " = M"));                                                              \
    EXPECT_EQ(eval(p + " == M"), "true") << #name;                                             \
    ASSERT_TRUE(run(p + " = N"));                                                              \
    EXPECT_EQ(eval(p + " == N"), "true") << #name;                                             \
    ASSERT_TRUE(run(p + " = nil"));                                                            \
    EXPECT_EQ(eval(p), "nil") << #name;                                                        \
    ++properties;                                                                              \
  }
  ORN_SCRIPT_EVENTS(ORN_READ_BACK)
#undef ORN_READ_BACK
  EXPECT_EQ(properties, 93);
  EXPECT_EQ(eval("B._luawrap_onMPGameInitAndStartGameMessenger"), "nil");
  // Unknown names are dropped without an error, even one that lacks just the "Messenger" ending,
  // and an integer key as well.
  ASSERT_TRUE(run("B.colour = M B._luawrap_onDeviceLost = M B[1] = M"));
  EXPECT_EQ(eval("tostring(B.colour) .. tostring(B._luawrap_onDeviceLost) .. tostring(B[1])"), "nilnilnil");
  EXPECT_EQ(eval("type(B.new) .. type(B.new_local) .. type(B.delete)"), "functionfunctionfunction");
}

TEST_F(GameEventBridgeTest, AssigningAnythingButAMessengerOrNilRaises) {
  ASSERT_TRUE(run("B = orn.luawrap.GameEventHandler.new_local()"));
  // B is itself a handle, but of another class, so being a userdata is not enough to be accepted.
  for (const char* value : {"5", "'text'", "{}", "B", "print"}) {
    std::string code = std::string("local ok, e = pcall(function() B._luawrap_onDeviceLostMessenger = ") + value +
                       " end) return e";
    // Had the assignment gone through, e would be nil and the match on it would fail, so this
    // cannot pass by accident.
    EXPECT_EQ(eval("(function() " + code + " end)():match('a lua.wrap.Messenger or nil expected') ~= nil"), "true")
        << value;
  }
  EXPECT_EQ(eval("B._luawrap_onDeviceLostMessenger"), "nil");
}

TEST_F(GameEventBridgeTest, AFailingHandlerIsReportedAndTheNextStillHears) {
  captureLogMessage();
  ASSERT_TRUE(run("Failing = class(orn.GameEventHandler) function Failing:onDeviceLost() error('no device here') end"
                  " F = Failing() HUB:addHandler(F.this)"
                  " Empty = class(orn.GameEventHandler) E = Empty() HUB:addHandler(E.this)"
                  " E.this._luawrap_onDeviceLostMessenger = lua.wrap.Messenger.new_local()"));
  // Added last, after F and E, so its call proves that neither failure stopped the event on its
  // way through the list.
  addRecorder("onDeviceLost");
  hub().onDeviceLost();
  EXPECT_EQ(calls(), "onDeviceLost: ");
  // The failing method and the messenger that was never given a function.
  EXPECT_EQ(eval("#logged"), "2");
  // The messages follow the order in which the handlers were added: F first, then E.
  EXPECT_EQ(eval("logged[1].text:match('no device here') ~= nil"), "true");
  EXPECT_EQ(eval("logged[2].text:match('attempt to call') ~= nil"), "true");
}

TEST_F(GameEventBridgeTest, AHandlerIsListedOnceAndRemovingItTwiceIsHarmless) {
  // Adding B a second time or adding nil changes nothing and raises no error, which leaves a count
  // of 1.
  ASSERT_TRUE(run("B = orn.luawrap.GameEventHandler.new_local() HUB:addHandler(B) HUB:addHandler(B) HUB:addHandler(nil)"));
  EXPECT_EQ(hub().handlerCount(), 1u);
  ASSERT_TRUE(run("HUB:removeHandler(B) HUB:removeHandler(B) HUB:removeHandler(nil)"));
  EXPECT_EQ(hub().handlerCount(), 0u);
  // Handlers are added in order until the list is full.
  ASSERT_TRUE(run("ALL = {} for i = 1, 33 do ALL[i] = orn.luawrap.GameEventHandler.new_local() HUB:addHandler(ALL[i]) end"));
  EXPECT_EQ(hub().handlerCount(), GameEventManager::kMaxHandlers);
  // Recorder is a script class, not a bridge, and unlike nil it is refused with an error.
  EXPECT_FALSE(run("HUB:addHandler(Recorder)"));
}

TEST_F(GameEventBridgeTest, ACollectedHandlerLeavesTheHub) {
  addRecorder("onDeviceLost");
  // Drops both recorders from the script, one by leaving the chunk and one by clearing R, so that
  // the hub alone still lists them.
  ASSERT_TRUE(run("calls = {} local keep = Recorder() HUB:addHandler(keep.this) R = nil"));
  EXPECT_EQ(hub().handlerCount(), 2u);
  EXPECT_EQ(GameEventHandler::countOf(state()), 2);
  ASSERT_TRUE(run("collectgarbage() collectgarbage()"));
  // The hub's list keeps no bridge alive, and a collected one takes itself off it.
  EXPECT_EQ(hub().handlerCount(), 0u);
  EXPECT_EQ(GameEventHandler::countOf(state()), 0);
  hub().onDeviceLost();
  EXPECT_EQ(calls(), "");
}

// The bridge and its messenger both go while the messenger's function runs.
TEST_F(GameEventBridgeTest, ABridgeDeletedInsideItsOwnEventEndsThatCallCleanly) {
  // Made with new, so the bridge lives until delete is called. The local m is gone when the chunk
  // ends, leaving the bridge as the messenger's holder: deleting B and collecting frees both while
  // the function is still running.
  ASSERT_TRUE(run("B = orn.luawrap.GameEventHandler.new() HUB:addHandler(B) local m = lua.wrap.Messenger.new_local()"
                  " lua_wrap_setMessengerHandler(m, function() B:delete() collectgarbage() collectgarbage()"
                  " heard = (heard or 0) + 1 end) B._luawrap_onDeviceLostMessenger = m"));
  addRecorder("onDeviceLost");
  hub().onDeviceLost();
  EXPECT_EQ(eval("heard"), "1");
  // The recorder comes after B and still hears the event, although the list shrank while it was
  // being walked.
  EXPECT_EQ(calls(), "onDeviceLost: ");
  EXPECT_EQ(hub().handlerCount(), 1u);
  hub().onDeviceLost();
  EXPECT_EQ(eval("heard"), "1");
}

TEST_F(GameEventBridgeTest, ARestartLeavesNoBridgeOfTheClosedState) {
  addRecorder("onDeviceLost");
  // One the script owns, and one made with "new" that nobody deletes.
  ASSERT_TRUE(run("U = orn.luawrap.GameEventHandler.new() HUB:addHandler(U)"
                  " U._luawrap_onDeviceLostMessenger = R.this._luawrap_onDeviceLostMessenger"));
  EXPECT_EQ(hub().handlerCount(), 2u);
  // Taken before the shutdown, so the old state's bridges can still be counted afterwards.
  lua::vm::State* closed = state();
  lua::system::shutdown();
  EXPECT_EQ(hub().handlerCount(), 0u);
  EXPECT_EQ(GameEventHandler::countOf(closed), 0);
  // No state is open here, so a bridge left in the list would call into a closed one.
  hub().onDeviceLost();
  start();
  orn::luawrap::registerAll(L());
  EXPECT_EQ(eval("R"), "nil");
  // The globals from SetUp went with the old state, so HUB and the handler class are made anew.
  ASSERT_TRUE(run("HUB = orn.GameEventManager.instance() N = 0 H = class(orn.GameEventHandler) function H:onDeviceLost() N = N + 1 end"
                  " X = H() HUB:addHandler(X.this)"));
  hub().onDeviceLost();
  EXPECT_EQ(eval("N"), "1");
}

TEST_F(GameEventBridgeTest, DeleteEndsAnUnownedBridgeAndNothingOfAnOwnedOne) {
  ASSERT_TRUE(run("U = orn.luawrap.GameEventHandler.new() HUB:addHandler(U) L = orn.luawrap.GameEventHandler:new_local()"
                  " HUB:addHandler(L) L:delete()"));
  // L came from new_local and belongs to the script's collector, so its delete() did nothing and
  // both bridges are still listed.
  EXPECT_EQ(hub().handlerCount(), 2u);
  ASSERT_TRUE(run("U:delete()"));
  EXPECT_EQ(hub().handlerCount(), 1u);
  // U's handle outlives its bridge, and adding it now raises an error instead of listing a dead
  // object.
  EXPECT_FALSE(run("HUB:addHandler(U)"));
}

}  // namespace
