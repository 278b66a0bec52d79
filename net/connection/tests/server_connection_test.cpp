// The game's server connection object, offline: its name, its remote
// operations over a channel that is not there, its tick and its end.
#include "net/connection/server_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ornp/hdl_timer.h"
#include "app/vels/options.h"
#include "core/net/rpc/manager.h"
#include "core/sys/identity.h"
#include "core/thread/service.h"
#include "net/connection/conx.h"
#include "net/remote_operations/lua/remop_module.h"
#include "net/remote_operations/lua/script_jobs.h"
#include "script/tests/script_fixture.h"

namespace {

using game::ServerConnection;

// Runs the connection beside a real script state, so that jobs can be queued from script and their
// effect read back. The connection is created last and destroyed first, as its tick needs both the
// timers and the script.
class ServerConnectionTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(ornp::createTimerCollection());
    start();
    ASSERT_TRUE(remop::lua::registerModule(state()));
    ASSERT_TRUE(ServerConnection::create());
  }
  void TearDown() override {
    ServerConnection::destroy();
    ScriptTest::TearDown();
    ornp::destroyTimerCollection();
    vels::destroyRegistry();
  }
  static void tick() { ornp::getTimerCollection()->Update(1.0f / 60.0f); }

  // As a member it is built before SetUp and destroyed after TearDown, so it spans the
  // connection's whole life.
  net::rpc::Manager manager_{4, 65536};
};

TEST_F(ServerConnectionTest, OfflineTheNameIsTheComputersAndThePlatformsCutAtSixteen) {
  // A computer called workstation gives workstation_linu: 11 characters of name and the first 5 of
  // the suffix.
  const std::string expected = (std::string(sys::getComputerName()) + "_linux_").substr(0, 16);
  EXPECT_EQ(ServerConnection::crossplatformUserName(), expected);
}

TEST_F(ServerConnectionTest, TheTickRunsTheJobsOnlyWithAStandardClientEndPoint) {
  ServerConnection& connection = *ServerConnection::get();
  connection.termRemopServices();
  EXPECT_EQ(connection.getClientEndPoint(), nullptr) << "nothing to end";
  ASSERT_TRUE(run("ran = 0 remop.enqueueJob(function() ran = ran + 1 end)"));
  tick();
  // The job stays queued rather than being dropped: the single tick after initRemopServices runs
  // it.
  EXPECT_EQ(eval("ran"), "0");
  connection.initRemopServices();
  ASSERT_NE(connection.getClientEndPoint(), nullptr);
  EXPECT_EQ(connection.getEndPoint(), connection.getClientEndPoint());
  EXPECT_EQ(remop::getStandardClientEndPoint(), connection.getClientEndPoint());
  // The end point exists although its session is closed, and that is enough for the tick to run
  // jobs.
  EXPECT_TRUE(connection.getClientEndPoint()->session()->isClosed()) << "offline: no channel";
  tick();
  EXPECT_EQ(eval("ran"), "1");
  connection.termRemopServices();
  EXPECT_EQ(remop::getStandardClientEndPoint(), nullptr);
  EXPECT_EQ(connection.getClientEndPoint(), nullptr);
}

TEST_F(ServerConnectionTest, ItBringsTheConnectionSystemAndTheServiceUpAndDown) {
  EXPECT_TRUE(thread::Service::exists());
  ServerConnection::get()->initRemopServices();
  // Called with the remote operations still up, so destroy must end them itself. TearDown calls it
  // once more, with nothing left to destroy.
  ServerConnection::destroy();
  EXPECT_FALSE(thread::Service::exists());
  EXPECT_EQ(remop::getStandardClientEndPoint(), nullptr);
  EXPECT_FALSE(net::conx::hasConnexion());
}

}  // namespace
