// The save block, the scratch block and the user storage over the local game
// service; the server connection and the remote-operation end points,
// offline; the race manager's names over a loopback pair.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ornp/hdl_timer.h"
#include "app/vels/options.h"
#include "bindings/root.h"
#include "core/mem/pool_factory.h"
#include "core/net/rpc/manager.h"
#include "net/connection/server_connection.h"
#include "net/core/drivers/local.h"
#include "net/race/manager.h"
#include "net/race/tests/race_peer.h"
#include "net/remote_operations/lua/remop_module.h"
#include "online/game/saver_loader.h"
#include "online/game/storage.h"
#include "online/np_ingame/tus_manager.h"
#include "online/tests/event_hub_fixture.h"
#include "platform/service/tests/service_fixture.h"
#include "script/lua/wrap/memory_blocks.h"
#include "script/lua/wrap/object_handle.h"
#include "script/tests/script_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// What the hub hands on of the save block.
struct SaveReports : orn::GameEventHandler {
  // Both overrides note the kind and the outcome in one line, such as "load:1" or "save:0", so a
  // frame's reports can be compared as a list, order included.
  void onDataLoadingFinished(bool ok) override { log.push_back(std::string("load:") + (ok ? "1" : "0")); }
  void onDataSavingFinished(bool ok) override { log.push_back(std::string("save:") + (ok ? "1" : "0")); }
  Lines log;
};

// Runs the online services' bindings against a local service that keeps its files in a test
// folder. Scripts ask for saves and loads through the singletons made in SetUp; the outcome
// travels as an event through the hub to the SaveReports handler, and frame() is what moves it
// along. The server connection and the race manager are not made here, as some tests need them
// missing; those that use them create them. The bindings are registered last, when the objects
// they hand out exist.
class OnlineServicesBindingTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(service::init(folder.path().c_str()));
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(ornp::createTimerCollection());
    orn::GameEventManager::get()->addHandler(&reports);
    ASSERT_TRUE(game::SaverLoader::create(
        mem::createBufferPool(game::SaverLoader::kPoolName, 256 * 1024, mem::getSystemDefaultPool(), true)));
    ASSERT_TRUE(game::Storage::create());
    ASSERT_TRUE(np_ingame::TusManager::create(mem::getSystemDefaultPool()));
    start();
    orn::luawrap::registerAll(L());
  }
  void TearDown() override {
    ScriptTest::TearDown();
    // These calls also run when a test never made the object or has already destroyed it, so each
    // destroy here has to stand being called with nothing there.
    game::ServerConnection::destroy();
    np_ingame::TusManager::destroy();
    game::Storage::destroy();
    game::SaverLoader::destroy();
    ornp::destroyTimerCollection();
    vels::destroyRegistry();
  }

  // The timers' step and the hub's drain, as a frame runs them.
  Lines frame() {
    // The timers step before the hub is drained, so an event posted during the step is handed on
    // in the same frame instead of the next.
    ornp::getTimerCollection()->Update(1.0f / 60.0f);
    hub.drain();
    Lines out = reports.log;
    // Emptied on every call, so a frame's result holds only the reports since the last one and a
    // late or doubled report shows up.
    reports.log.clear();
    return out;
  }
  std::string saved() { return folder.read("remote/MainData.dat"); }
  void* pointer(const std::string& expression) {
    std::string code = "return " + expression;
    // The expression is compiled as a chunk of its own and must leave one value; a syntax error or
    // a runtime error both answer null.
    if (!state()->loadBuffer(code.data(), code.size(), "=pointer") || !state()->pcall(L(), 0, 1)) return nullptr;
    // Only light userdata counts as an address. A boxed object or nil gives null, so a binding
    // that answered with a handle would fail the comparison.
    void* p = lua_islightuserdata(L(), -1) ? lua_touserdata(L(), -1) : nullptr;
    lua_pop(L(), 1);
    return p;
  }

  service_testing::ServiceFolder folder;
  online_testing::EventHub hub;
  SaveReports reports;
};

// The addresses scripts get must be those of the C++ blocks and stay the same from call to call.
TEST_F(OnlineServicesBindingTest, TheBlocksSizesAndAddresses) {
  ASSERT_TRUE(run("save = game.SaverLoader.instance() scratch = game.Storage.instance()"));
  EXPECT_EQ(eval("save:size()"), "65536");
  EXPECT_EQ(eval("scratch:size()"), "16384");
  EXPECT_EQ(eval("scratch:memory() == scratch:memory()"), "true");
  EXPECT_EQ(eval("save:lockMemory() == save:lockMemory()"), "true");
  EXPECT_EQ(pointer("scratch:memory()"), game::Storage::get()->memory());
  EXPECT_EQ(pointer("save:lockMemory()"), game::SaverLoader::get()->lockMemory());
  for (const char* block : {"scratch:memory()", "save:lockMemory()"}) {
    std::size_t left = 0;
    // The script side looks the pointer up among its known memory blocks and answers how many
    // bytes follow it. At the start of a block that is its full size, 65536 or 16384.
    EXPECT_TRUE(lua::wrap::findMemoryBlock(pointer(block), &left)) << block;
    EXPECT_EQ(left, std::string(block) == "save:lockMemory()" ? 65536u : 16384u) << block;
  }
  ASSERT_TRUE(run("save:unlockMemory() save:reset()"));
  EXPECT_EQ(eval("save:isSaveDataOwnedByOtherUser()"), "false");
}

TEST_F(OnlineServicesBindingTest, ClearZeroesEachBlock) {
  // Both blocks are filled with other bytes first, so the zeros found later must come from
  // clear().
  std::memset(game::Storage::get()->memory(), 0x5A, game::Storage::kSize);
  std::memset(game::SaverLoader::get()->lockMemory(), 0xAB, game::SaverLoader::kBlockSize);
  ASSERT_TRUE(run("game.Storage.instance():clear() save = game.SaverLoader.instance() save:clear()"
                  " ok = save:save('a', 'b', 'c', false)"));
  EXPECT_EQ(eval("ok"), "true");
  // Built with an explicit length, as a string made from the pointer alone would end at the first
  // zero byte.
  EXPECT_EQ(std::string(static_cast<const char*>(game::Storage::get()->memory()), game::Storage::kSize),
            std::string(game::Storage::kSize, '\0'));
  EXPECT_EQ(frame(), Lines{"save:1"});
  // The save block is checked through its file: clear() ran before save(), so the whole written
  // block is zeros.
  EXPECT_EQ(saved(), std::string(game::SaverLoader::kBlockSize, '\0'));
}

// The texts and the flag may be of any type, even a table or nil: the answer, the report and the
// bytes written stay the same.
TEST_F(OnlineServicesBindingTest, SaveIgnoresItsTexts) {
  ASSERT_TRUE(run("save = game.SaverLoader.instance() first = save:save('title', 'sub', 'detail', true)"));
  EXPECT_EQ(frame(), Lines{"save:1"});
  // Kept as a copy, since the second save writes to the same file.
  const std::string firstFile = saved();
  ASSERT_TRUE(run("second = save:save(nil, 42, {}, nil)"));
  EXPECT_EQ(frame(), Lines{"save:1"});
  EXPECT_EQ(eval("first == second"), "true");
  EXPECT_EQ(saved(), firstFile);
}

TEST_F(OnlineServicesBindingTest, LoadsReportAndLoadNowAnswersTheBlocksValidity) {
  ASSERT_TRUE(run("save = game.SaverLoader.instance()"));
  // A load that fails answers false at once and is still reported, as "load:0" in the next frame.
  // Callers must expect both.
  EXPECT_EQ(eval("save:load()"), "false") << "no file yet";
  EXPECT_EQ(frame(), Lines{"load:0"});
  // With no request under way the answer is false, so this can't be used to ask whether the last
  // load has succeeded.
  EXPECT_EQ(eval("save:isSaveLoadComplete()"), "false") << "nothing pending";
  folder.write("remote/MainData.dat", std::string(game::SaverLoader::kBlockSize, '\x33'));
  EXPECT_EQ(eval("save:loadNow()"), "true");
  // Read before any frame has run: loadNow() fills the block within the call.
  EXPECT_EQ(static_cast<const std::uint8_t*>(game::SaverLoader::get()->lockMemory())[100], 0x33);
  EXPECT_EQ(eval("save:load()"), "true");
  // The first line belongs to loadNow(), which reports like load() does; both were waiting for
  // this frame.
  EXPECT_EQ(frame(), (Lines{"load:1", "load:1"}));
}

TEST_F(OnlineServicesBindingTest, UserStorageRequestsAreMadeAndNeverReported) {
  ASSERT_TRUE(run("tus = np_ingame.TusManager.instance() tus:startWriteData('best lap') tus:startReadData()"
                  " tus:startWriteData(nil)"));
  // Sixty steps of a sixtieth of a second take the timers through one second.
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_TRUE(hub.drain().empty());
  // The script's global still refers to the old manager from here on; only instance() is asked
  // again, and it answers nil.
  np_ingame::TusManager::destroy();
  EXPECT_EQ(eval("np_ingame.TusManager.instance()"), "nil");
}

TEST_F(OnlineServicesBindingTest, WithoutTheirObjectsTheInstancesAreNil) {
  game::SaverLoader::destroy();
  game::Storage::destroy();
  EXPECT_EQ(eval("game.SaverLoader.instance()"), "nil");
  EXPECT_EQ(eval("game.Storage.instance()"), "nil");
  // This one needs no destroy before it, as SetUp makes no race manager.
  EXPECT_EQ(eval("rk7net.Manager.instance()"), "nil");
}

TEST_F(OnlineServicesBindingTest, TheGameMakesNoServerConnection) {
  EXPECT_EQ(eval("game.ServerConnection.exists()"), "false");
  EXPECT_EQ(eval("game.ServerConnection.instance()"), "nil");
  // The module came right after the end point's class and gave it its methods.
  EXPECT_TRUE(remop::lua::isRegistered());
  EXPECT_EQ(eval("type(remop.ClientEndPoint.getInstance)"), "function");
  // The class has its methods already, but there is no end point while no connection exists.
  EXPECT_EQ(eval("remop.getStandardClientEndPoint()"), "nil");
}

TEST_F(OnlineServicesBindingTest, TheConnectionsEndPointsOffline) {
  // TearDown destroys the connection, even if an assertion below ends the test early.
  ASSERT_TRUE(game::ServerConnection::create());
  EXPECT_EQ(eval("game.ServerConnection.exists()"), "true");
  ASSERT_TRUE(run("conx = game.ServerConnection.instance()"));
  EXPECT_EQ(eval("conx:getClientEndPoint()"), "nil") << "before initRemopServices";
  EXPECT_EQ(eval("conx:getEndPoint()"), "nil");
  EXPECT_EQ(eval("conx:crossplatformUserName()"), game::ServerConnection::crossplatformUserName());

  // The end points exist only from this call to termRemopServices(), so scripts must ask for them
  // again instead of keeping them.
  ASSERT_TRUE(run("conx:initRemopServices() ep = conx:getClientEndPoint() bare = conx:getEndPoint()"));
  EXPECT_EQ(eval("type(ep.getInstance)"), "function");
  // The module takes the bindings' handle as its own: only the missing info is refused.
  lua_getglobal(L(), "ep");
  ASSERT_TRUE(lua::wrap::toBoxOf(L(), -1, remop::lua::endPointClassRef()));
  lua_pop(L(), 1);
  // pcall answers false and the message, and select picks the message. It complains about the info
  // argument, so the end point before it was accepted.
  EXPECT_NE(eval("select(2, pcall(ep.getInstance, ep, nil))").find("instance info light userdata expected"),
            std::string::npos);
  // Equal metatables show that both handles are of one class; it is not a check that they mean the
  // same object.
  EXPECT_EQ(eval("getmetatable(remop.getStandardClientEndPoint()) == getmetatable(ep)"), "true");

  // The end point as a bare handle: held and compared, never indexed.
  EXPECT_EQ(eval("type(bare) .. ' ' .. tostring(getmetatable(bare))"), "userdata nil");
  // If indexing quietly gave nil, pcall would succeed and this would read "nil". Anything else is
  // the text of the error that indexing raised.
  EXPECT_NE(eval("select(2, pcall(function() return bare.getInstance end))"), "nil");

  ASSERT_TRUE(run("conx:termRemopServices()"));
  EXPECT_EQ(eval("conx:getClientEndPoint()"), "nil");
}

TEST_F(OnlineServicesBindingTest, TheRaceManagerTakesNamesWhileARaceIsOpen) {
  ASSERT_TRUE(rk7net::Manager::create());
  cstl::RefPtr<net::core::drivers::Local> local;
  net::core::drivers::Local::create(local, 16, 16384, mem::getSystemDefaultPool());
  net::core::LinkRef ours, theirs;
  // One end of the pair becomes the race's own link, the other goes to the test's peer, so a race
  // can be opened without a network.
  local->createPair(ours, theirs);
  racenet::Peer peer(theirs);
  rk7net::LinkPair pair = racenet::raceLinksOver(ours);
  rk7net::PlayerId server = rk7net::PlayerId::fromText("server-id");
  // The one link and the one player id are passed as arrays of length one.
  ASSERT_TRUE(rk7net::Manager::get()->open(2, 0, "me", {&pair, 1}, {&server, 1}, rk7net::PlayerId::fromText("me-id")));

  ASSERT_TRUE(run("race = rk7net.Manager.instance()"));
  EXPECT_EQ(eval("race:associateNames('Alice', 'alice-id')"), "true");
  EXPECT_EQ(eval("race:associateNames(string.rep('x', 128), 'x')"), "false") << "a name too long";
  // The name was given as "Alice" and is found as "alice": the lookup ignores letter case. The
  // refused long name before it has not disturbed the entry.
  EXPECT_STREQ(rk7net::Manager::get()->findPlayerIdTextByName("alice").c_str(), "alice-id");
  // The race is closed while its links and the peer, both locals of this test, still exist; only
  // then does the manager go.
  rk7net::Manager::get()->close();
  rk7net::Manager::destroy();
}

}  // namespace
