#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "core/thread/thread_object.h"
#include "online/service_client.h"

namespace np::trophy {

// The player's achievements (trophies to the scripts), kept in the game
// service's user statistics. Main thread only; its thread has nothing to do.
class Manager : public thread::ThreadObject, public cstl::Singleton<Manager> {
 public:
  // Ids below kAchievementCount are the game service's achievements; the
  // rest up to kFlagCount have a flag only.
  static constexpr std::uint32_t kAchievementCount = 12;
  static constexpr std::uint32_t kFlagCount = 128;

  explicit Manager(bool startNow = false);
  ~Manager() override;

  // Once: the achievements become reachable.
  void start();
  // Once per level frame: asks for the stored achievements the first time the user is logged on.
  void update();

  // Before start nothing happens.
  void unlockTrophy(std::uint32_t id);
  bool isTrophyUnlocked(std::uint32_t id) const;
  // Clears the service's achievements and their flags; they are stored with the next unlock.
  void cleanTrophys();
  void setEventsSoundLevelInPercentage(float percentage);

  bool isStarted() const { return started_; }
  std::uint32_t achievementCount() const { return achievementCount_; }
  std::uint32_t unlockedCount() const { return unlockedCount_; }

  // The game service's name of an achievement id; null from kAchievementCount on.
  static const char* achievementName(std::uint32_t id);

 private:
  void run() override;
  void onUserStatsReceived(const service::UserStatsReceived& answer);
  void onUserStatsStored(const service::UserStatsStored& answer);
  void onUserAchievementStored(const service::UserAchievementStored& answer);

  online::Callback<Manager, service::UserStatsReceived> statsReceived_{this, &Manager::onUserStatsReceived};
  online::Callback<Manager, service::UserStatsStored> statsStored_{this, &Manager::onUserStatsStored};
  online::Callback<Manager, service::UserAchievementStored> achievementStored_{this,
                                                                              &Manager::onUserAchievementStored};
  bool started_ = false;
  bool statsRequested_ = false;
  std::uint32_t achievementCount_ = 0;
  std::uint32_t unlockedCount_ = 0;
  std::uint8_t unlocked_[kFlagCount] = {};
};

}  // namespace np::trophy
