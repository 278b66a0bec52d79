/*
 * Tests the account and trophy bindings by running script text against real managers and comparing
 * results as text. The fixture creates the account manager, registers the bindings and leaves its
 * instance in the script global m, which the tests share. The trophy manager is not part of the
 * fixture, so the test that needs it creates and destroys it itself.
 */
#include "bindings/root.h"
#include "online/np/manager/manager.h"
#include "online/np/trophy/manager.h"
#include "online/service_client.h"
#include "platform/service/tests/service_fixture.h"
#include "script/tests/script_fixture.h"

namespace {

class AccountBindingTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The manager has to exist before the script line below asks for its instance, or m would be
    // nil.
    ASSERT_TRUE(np::manager::Manager::create());
    start();
    orn::luawrap::registerAll(L());
    ASSERT_TRUE(run("m = np.manager.Manager.instance()"));
  }
  void TearDown() override {
    // The script side is torn down first, as m still refers to the manager until then.
    ScriptTest::TearDown();
    np::manager::Manager::destroy();
  }
};

TEST_F(AccountBindingTest, StatusValuesComeFromTheClassTable) {
  EXPECT_EQ(eval("np.manager.Manager.NP_MANAGER_STATUS_ONLINE"), "4");
  EXPECT_EQ(eval("np.manager.Manager.NP_MANAGER_STATUS_OFFLINE"), "0");
  // The constant is read through the object here, which shows that a handle also finds the values
  // of its class table.
  EXPECT_EQ(eval("m.NP_MANAGER_STATUS_LOGGING_IN"), "3");
  EXPECT_EQ(eval("m:state() == np.manager.Manager.NP_MANAGER_STATUS_OFFLINE"), "true");
}

TEST_F(AccountBindingTest, TheAnswersOfThisPlatform) {
  struct Case {
    const char* expression;
    const char* value;
  };
  // getAccountRestrictionInfo returns several values, so select picks them one by one. tostring
  // keeps just the first value it is given, which cuts off the rest that select passes along. The
  // last case counts the results, so an extra nil would be noticed.
  const Case cases[] = {
      {"m:currentUser():empty()", "true"},
      {"m:currentUser():onlineId()", ""},
      {"m:connectToPlaystationNetwork()", "false"},
      {"m:getAccountAge()", "0"},
      {"m:getAccountCountry()", "unk"},
      {"m:isNetworkOperationAllowed(3)", "true"},
      {"table.concat({tostring(select(1, m:getAccountRestrictionInfo(true, 12))), "
       "tostring(select(2, m:getAccountRestrictionInfo(true, 12))), select(3, m:getAccountRestrictionInfo(true, 12))}, ' ')",
       "true false 0"},
      {"select('#', m:getAccountRestrictionInfo(true, 12))", "3"},
  };
  // The expression is added to the message because all cases fail on this same line.
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

TEST_F(AccountBindingTest, RegionInfoReturnsItsValuesAndWritesThroughNothing) {
  // The vectors start with known values, so a write through either argument would show in the
  // check of a and b below. The results must come back as return values instead.
  ASSERT_TRUE(run("a = math.Vector2.new_local() a.x = 5 b = math.Vector2.new_local() b.x = 6 "
                  "r1, r2, r3 = m:getRegionInfo(a, b)"));
  EXPECT_EQ(eval("tostring(r1) .. ' ' .. r2 .. ' ' .. r3"), "true 1 0");
  EXPECT_EQ(eval("a.x .. ' ' .. a.y .. ' ' .. b.x"), "5 0 6");
}

TEST_F(AccountBindingTest, TrophiesUnlockAndCleanThroughTheManager) {
  service_testing::ServiceFolder folder;
  ASSERT_TRUE(service::init(folder.path().c_str()));
  ASSERT_TRUE(np::trophy::Manager::create(true));
  online::updateLevelFrame();
  // Trophy 5.9 must be cut to 5 and not rounded to 6, which is why the next line asks about both
  // numbers.
  ASSERT_TRUE(run("t = np.trophy.Manager.instance() t:setEventsSoundLevelInPercentage(50) t:unlockTrophy(5.9)"));
  EXPECT_EQ(eval("tostring(t:isTrophyUnlocked(5)) .. ' ' .. tostring(t:isTrophyUnlocked(6))"), "true false");
  ASSERT_TRUE(run("t:cleanTrophys()"));
  EXPECT_EQ(eval("t:isTrophyUnlocked(5)"), "false");
  // TearDown destroys just the account manager, so this one must go here or it would remain for
  // later tests, such as the one that expects nil.
  np::trophy::Manager::destroy();
}

TEST_F(AccountBindingTest, WithoutServicesTheInstancesAreNil) {
  EXPECT_EQ(eval("np.trophy.Manager.instance()"), "nil");
  // TearDown calls destroy again after this test, so destroy has to accept that no manager is
  // left.
  np::manager::Manager::destroy();
  EXPECT_EQ(eval("np.manager.Manager.instance()"), "nil");
}

}  // namespace
