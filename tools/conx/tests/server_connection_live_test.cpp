// The game's server connection against the loopback server: its scripts'
// jobs call a tally the server hosts on channel 0, and its end takes the
// connection down.
#include "net/connection/server_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/ornp/hdl_timer.h"
#include "app/vels/options.h"
#include "core/mem/allocation.h"
#include "core/net/rpc/manager.h"
#include "net/connection/conx.h"
#include "net/connection/server_address.h"
#include "net/core/drivers/local.h"
#include "net/remote_operations/lua/remop_module.h"
#include "net/remote_operations/lua/tests/script_tally.h"
#include "net/remote_operations/server_end_point.h"
#include "platform/crypto/rsa_private_key.h"
#include "script/tests/script_fixture.h"
#include "tools/conx/conx_server.h"
#include "tools/conx/handshake_key.h"

namespace {

using namespace std::chrono_literals;
using game::ServerConnection;

constexpr auto kPatience = 5000ms;

platform::crypto::RsaPrivateKey& testKey() {
  static platform::crypto::RsaPrivateKey* made = [] {
    auto* k = new platform::crypto::RsaPrivateKey;
    k->generate(1024);
    return k;
  }();
  return *made;
}

// The server on a free port, hosting the tally on channel
// 0; the game's key file in a folder mounted as the root; the scripts with
// the remote-operations module and the tally's stub class.
class ServerConnectionLiveTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(testKey().loaded());
    ASSERT_TRUE(conxtool::writeHandshakeKey(testKey(), (keyDir / "handshake.public_key").c_str()));
    mount(keyDir.path(), "/");
    net::conx::Timings timings;
    timings.keepAliveMs = 150;
    timings.connectIntervalMs = 100;
    net::conx::setTimings(timings);

    // The end point's sessions come from the server's channels; its own
    // loopback driver only lets it be made.
    net::core::drivers::Local::create(local, 2, 16384, pool);
    ASSERT_TRUE(local);
    remop::createServerEndPoint(host, pool, local);
    ASSERT_TRUE(host);
    host->setInstance(remoptest::scriptTallyInfo, &tally);
    server.setChannelHost(host.get());
    // A free port, named to the connection as the player's server option.
    ASSERT_TRUE(server.listen(0, 0x7F000001));
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    vels::addStringOption(nullptr, net::conx::kServerOption, net::conx::kServerOptionLength);
    ASSERT_TRUE(vels::writeStringOption(nullptr, net::conx::kServerOption, address.c_str()));

    start();
    ASSERT_TRUE(remop::lua::registerModule(state()));
    remoptest::registerScriptTally(L());
    ASSERT_TRUE(run("heard = {} function note(r) heard[#heard + 1] = tostring(r) end"));
    ASSERT_TRUE(ServerConnection::create());
  }
  void TearDown() override {
    ServerConnection::destroy();
    server.stop();
    ScriptTest::TearDown();
    host.reset();
    local.reset();
    net::conx::setTimings(net::conx::Timings());
    ornp::destroyTimerCollection();
    vels::destroyRegistry();
  }

  static void tick() { ornp::getTimerCollection()->Update(1.0f / 60.0f); }
  // Ticks the frame until the test holds, at most for the patience.
  bool tickUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      tick();
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  bool goOnline() {
    if (!run("remop.allowBackgroundConnexion()")) return false;
    return server.waitUntil([] { return net::conx::hasConnexion(); }, kPatience);
  }
  std::string heard() { return eval("table.concat(heard, ', ')"); }

  net::rpc::Manager manager_{4, 65536};
  TempDir keyDir;
  mem::PoolRef pool = mem::getSystemDefaultPool();
  cstl::RefPtr<net::core::drivers::Local> local;
  cstl::RefPtr<remop::ServerEndPoint> host;
  remoptest::Tally tally{remoptest::kWellKnownKey};
  conxtool::ConxServer server{testKey()};
};

TEST_F(ServerConnectionLiveTest, AJobCallsTheServersTallyThroughTheStandardClientEndPoint) {
  ASSERT_TRUE(goOnline());
  ServerConnection& connection = *ServerConnection::get();
  connection.initRemopServices();
  ASSERT_NE(connection.getClientEndPoint(), nullptr);
  EXPECT_EQ(remop::getStandardClientEndPoint(), connection.getClientEndPoint());
  EXPECT_FALSE(connection.getClientEndPoint()->session()->isClosed());
  ASSERT_TRUE(run("remop.enqueueJob(function() "
                  "  local tally = remop.getStandardClientEndPoint():getInstance(tallyInfo) "
                  "  note(tally:add(5, 1)) note(tally:add(2, 1)) "
                  "end, function(r) note('end ' .. tostring(r)) end)"));
  ASSERT_TRUE(tickUntil([&] { return remop::lua::jobCount() == 0; })) << heard();
  EXPECT_EQ(heard(), "5, 7, end nil");
}

TEST_F(ServerConnectionLiveTest, ItsEndTakesTheConnectionDown) {
  std::atomic<int> ended{0};
  server.setObserver([&](const std::string& what) {
    if (what == "session ended") ++ended;
  });
  ASSERT_TRUE(goOnline());
  ServerConnection::get()->initRemopServices();
  ServerConnection::destroy();
  EXPECT_FALSE(net::conx::hasConnexion());
  EXPECT_EQ(remop::getStandardClientEndPoint(), nullptr);
  EXPECT_TRUE(server.waitUntil([&] { return ended.load() > 0; }, kPatience)) << "the server saw the link close";
}

}  // namespace
