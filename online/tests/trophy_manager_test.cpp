/*
 * Drives the trophy manager against a service that keeps its achievements in a folder, and checks
 * the manager's flags, the service's notifications and the stored file separately. An unlock
 * changes the flag immediately, while storing shows only after a later online::updateLevelFrame().
 * A typical test therefore runs one frame to take in the stats answer, makes its change, runs
 * another frame and then looks at the counts. Listeners are made just before the step they watch,
 * so earlier notifications are not counted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "online/np/trophy/manager.h"
#include "online/service_client.h"
#include "platform/service/tests/service_fixture.h"

namespace {

using np::trophy::Manager;

// Counts the notifications of one kind.
template <typename Data>
struct Heard {
  Heard() : callback(this, &Heard::hear) {}
  void hear(const Data& data) {
    ++count;
    last = data;
  }
  int count = 0;
  Data last{};
  // Declared last, so count and last are initialised before the callback is constructed and
  // outlive it on destruction.
  online::Callback<Heard, Data> callback;
};

class TrophyManager : public ::testing::Test {
 protected:
  // A fatal failure in SetUp() skips the test body, so no test runs against a service that did not
  // start.
  void SetUp() override { ASSERT_TRUE(service::init(folder.path().c_str())); }
  void TearDown() override { Manager::destroy(); }

  Manager* make(bool startNow) {
    EXPECT_TRUE(Manager::create(startNow));
    return Manager::get();
  }
  // Restarts the service on the same folder, so the answer comes from what was written and not
  // from memory. The service stays running with its stats loaded, and a caller can go on to ask
  // for other achievements.
  bool stored(const char* name) {
    service::shutdown();
    EXPECT_TRUE(service::init(folder.path().c_str()));
    EXPECT_TRUE(service::requestCurrentStats());
    service::runCallbacks();
    bool achieved = false;
    EXPECT_TRUE(service::getAchievement(name, &achieved));
    return achieved;
  }

  service_testing::ServiceFolder folder;
};

TEST_F(TrophyManager, AnUnlockSetsTheFlagAtOnceAndIsStoredByTheNextCallbacks) {
  Manager* trophies = make(true);
  online::updateLevelFrame();
  Heard<service::UserStatsStored> storedStats;
  Heard<service::UserAchievementStored> storedAchievement;
  trophies->unlockTrophy(5);
  EXPECT_TRUE(trophies->isTrophyUnlocked(5));
  // The flag is already set, but the notification waits for the callbacks that the next frame
  // runs.
  EXPECT_EQ(storedStats.count, 0);
  online::updateLevelFrame();
  EXPECT_EQ(storedStats.count, 1);
  EXPECT_EQ(storedStats.last.result, service::kResultOk);
  EXPECT_STREQ(storedAchievement.last.name, "Star Collector");
  EXPECT_TRUE(stored("Star Collector"));
}

TEST_F(TrophyManager, IdsPastTheAchievementsHaveFlagsOnly) {
  Manager* trophies = make(true);
  online::updateLevelFrame();
  Heard<service::UserStatsStored> storedStats;
  trophies->unlockTrophy(20);
  trophies->unlockTrophy(127);
  trophies->unlockTrophy(200);
  online::updateLevelFrame();
  EXPECT_TRUE(trophies->isTrophyUnlocked(20));
  EXPECT_TRUE(trophies->isTrophyUnlocked(127));
  // 128 was never unlocked; 200 reads as locked although it was passed to unlockTrophy(), so that
  // call had no effect.
  EXPECT_FALSE(trophies->isTrophyUnlocked(128));
  EXPECT_FALSE(trophies->isTrophyUnlocked(200));
  EXPECT_EQ(storedStats.count, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.service("achievements")));
}

TEST_F(TrophyManager, NothingHappensBeforeStart) {
  Manager* trophies = make(false);
  Heard<service::UserStatsReceived> received;
  online::updateLevelFrame();
  EXPECT_EQ(received.count, 0);
  trophies->unlockTrophy(5);
  trophies->unlockTrophy(20);
  // Unlocks made before start() are dropped for both kinds of id, not kept for later.
  EXPECT_FALSE(trophies->isTrophyUnlocked(5));
  EXPECT_FALSE(trophies->isTrophyUnlocked(20));
  EXPECT_EQ(trophies->achievementCount(), 0u);

  trophies->start();
  EXPECT_EQ(trophies->achievementCount(), Manager::kAchievementCount);
  online::updateLevelFrame();
  online::updateLevelFrame();
  // Asked once a run.
  EXPECT_EQ(received.count, 1);
}

TEST_F(TrophyManager, AStatsAnswerOverwritesTheAchievementFlagsFromTheStoredState) {
  // The service was started in SetUp() before this file existed, so it is restarted with the file
  // in place.
  folder.write("achievements", "1 Race Ace\n1 Gold Champion\n");
  service::shutdown();
  ASSERT_TRUE(service::init(folder.path().c_str()));
  Manager* trophies = make(true);
  // Before the answer the service refuses the unlock, and only the flags change.
  trophies->unlockTrophy(3);
  trophies->unlockTrophy(40);
  EXPECT_TRUE(trophies->isTrophyUnlocked(3));
  online::updateLevelFrame();
  EXPECT_TRUE(trophies->isTrophyUnlocked(1));
  EXPECT_TRUE(trophies->isTrophyUnlocked(11));
  // The file does not list the achievement of id 3, so the answer turns its flag off again. Id 40
  // has no achievement behind it and keeps its flag.
  EXPECT_FALSE(trophies->isTrophyUnlocked(3));
  EXPECT_TRUE(trophies->isTrophyUnlocked(40));
  // Ids 1 and 11 make the two; 40 is unlocked as well but is not part of this count.
  EXPECT_EQ(trophies->unlockedCount(), 2u);
}

TEST_F(TrophyManager, CleaningClearsWithoutStoring) {
  folder.write("achievements", "1 Race Ace\n");
  service::shutdown();
  ASSERT_TRUE(service::init(folder.path().c_str()));
  Manager* trophies = make(true);
  online::updateLevelFrame();
  ASSERT_TRUE(trophies->isTrophyUnlocked(1));
  Heard<service::UserStatsStored> storedStats;
  trophies->cleanTrophys();
  online::updateLevelFrame();
  EXPECT_FALSE(trophies->isTrophyUnlocked(1));
  EXPECT_EQ(storedStats.count, 0);
  EXPECT_EQ(folder.read("achievements"), "1 Race Ace\n");
  // The next unlock stores the cleared ones with it.
  trophies->unlockTrophy(0);
  online::updateLevelFrame();
  EXPECT_TRUE(stored("Bronze Champion"));
  // Starts as true, so the false expected below has to come from the call.
  bool achieved = true;
  ASSERT_TRUE(service::getAchievement("Race Ace", &achieved));
  EXPECT_FALSE(achieved);
}

TEST_F(TrophyManager, WithoutTheServiceOnlyTheFlagsChange) {
  service::shutdown();
  ASSERT_FALSE(online::isServiceRunning());
  Manager* trophies = make(true);
  online::updateLevelFrame();
  trophies->unlockTrophy(5);
  EXPECT_TRUE(trophies->isTrophyUnlocked(5));
  EXPECT_FALSE(std::filesystem::exists(folder.service("achievements")));
}

}  // namespace
