// Connection reports reach the script handlers on the draining thread, in
// order, one failing handler not stopping the next.
#include "net/remote_operations/lua/conx_helper.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/net/rpc/manager.h"
#include "script/tests/script_fixture.h"

namespace {

using remop::lua::ConxHelper;

class ConxHelperTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    start();
    ASSERT_TRUE(remop::lua::createConxHelper(state()));
    ASSERT_TRUE(run("heard = {}"));
  }
  void TearDown() override {
    remop::lua::destroyConxHelper();
    ScriptTest::TearDown();
  }
  // Reports from a thread of their own, as the worker makes them.
  template <typename F>
  void fromAnotherThread(F&& report) {
    std::thread worker(report);
    worker.join();
  }
  ConxHelper& helper() { return *ConxHelper::get(); }

  // The reports are built in the manager's shared call buffer.
  net::rpc::Manager manager_{4, 65536};
};

TEST_F(ConxHelperTest, RegistersItsFunctionsAndTheHandlerTable) {
  for (const char* name : {"allowBackgroundConnexion", "requireConnexion", "hasConnexion"})
    EXPECT_EQ(eval(std::string("type(remop.") + name + ")"), "function") << name;
  EXPECT_EQ(eval("type(remop.handler)"), "table");
  // No worker runs: nothing to connect to, and no connection.
  EXPECT_TRUE(run("remop.allowBackgroundConnexion() remop.requireConnexion()"));
  EXPECT_EQ(eval("remop.hasConnexion()"), "false");
}

TEST_F(ConxHelperTest, ReportsMadeBeforeADrainRunInTheirOrderAtThatDrain) {
  ASSERT_TRUE(run("function remop.handler.onConnexion(ok) heard[#heard + 1] = 'connexion ' .. tostring(ok) end "
                  "function remop.handler.onDisconnexion(why) heard[#heard + 1] = 'lost ' .. tostring(why) end"));
  fromAnotherThread([&] {
    helper().onConnexion(true);
    helper().onDisconnexion("link broken");
    helper().onConnexion(false);
    helper().onDisconnexion(nullptr);
  });
  EXPECT_EQ(eval("#heard"), "0");
  helper().drainNotifications();
  EXPECT_EQ(eval("table.concat(heard, ', ')"), "connexion true, lost link broken, connexion false, lost nil");
  helper().drainNotifications();
  EXPECT_EQ(eval("#heard"), "4");
}

TEST_F(ConxHelperTest, AFailingHandlerIsReportedAndTheNextNotificationStillRuns) {
  ASSERT_TRUE(run("function remop.handler.onConnexion(ok) error('handler broke') end "
                  "function remop.handler.onDisconnexion(why) heard[#heard + 1] = why end"));
  helper().onConnexion(true);
  helper().onDisconnexion("link broken");
  std::size_t before = log.messages.size();
  helper().drainNotifications();
  ASSERT_EQ(log.messages.size(), before + 1);
  EXPECT_NE(log.messages.back().find("handler broke"), std::string::npos) << log.messages.back();
  EXPECT_EQ(eval("heard[1]"), "link broken");
}

// The handler table is read when a report is delivered: missing handlers and
// values that are not functions are skipped without a word, and a handler
// set after the report but before the drain is the one called.
TEST_F(ConxHelperTest, HandlersAreLookedUpAtDeliveryAndNonFunctionsAreSkipped) {
  ASSERT_TRUE(run("remop.handler.onDisconnexion = 'not a function'"));
  helper().onDisconnexion("link broken");
  helper().onConnexion(true);
  ASSERT_TRUE(run("function remop.handler.onConnexion(ok) heard[#heard + 1] = tostring(ok) end"));
  std::size_t before = log.messages.size();
  helper().drainNotifications();
  EXPECT_EQ(log.messages.size(), before);
  EXPECT_EQ(eval("table.concat(heard, ', ')"), "true");
}

}  // namespace
