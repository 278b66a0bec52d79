#include "online/np/trophy/manager.h"

namespace np::trophy {

namespace {

// The system keeps the first 15 characters of a thread's name.
constexpr char kThreadName[] = "np::trophy(dummy)";

constexpr const char* kAchievementNames[Manager::kAchievementCount] = {
    "Bronze Champion", "Race Ace",          "Brakkon Stellix", "Air Time Expert", "Trickster",       "Star Collector",
    "Demolition Master", "Lap Champ",       "Safe Driver",     "Smart Driver",    "Silver Champion", "Gold Champion",
};

}  // namespace

Manager::Manager(bool startNow)
    : thread::ThreadObject(thread::ThreadSettings(thread::Priority::current(), thread::StackSize::systemDefault()),
                           kThreadName) {
  if (startNow) start();
}

Manager::~Manager() { join(); }

const char* Manager::achievementName(std::uint32_t id) { return id < kAchievementCount ? kAchievementNames[id] : nullptr; }

void Manager::run() {}

void Manager::start() {
  if (started_) return;
  thread::ThreadObject::start();
  achievementCount_ = kAchievementCount;
  started_ = true;
}

void Manager::update() {
  if (!started_ || statsRequested_ || !service::loggedOn()) return;
  // Asked once a run, even when the request is refused.
  statsRequested_ = true;
  service::requestCurrentStats();
}

void Manager::onUserStatsReceived(const service::UserStatsReceived& answer) {
  if (answer.result == service::kResultOk) {
    for (std::uint32_t id = 0; id < kAchievementCount; ++id) {
      bool achieved = false;
      service::getAchievement(kAchievementNames[id], &achieved);
      unlocked_[id] = achieved ? 1 : 0;
    }
  }
  unlockedCount_ = 0;
  for (std::uint32_t id = 0; id < kAchievementCount; ++id) unlockedCount_ += unlocked_[id];
}

void Manager::onUserStatsStored(const service::UserStatsStored&) {}

void Manager::onUserAchievementStored(const service::UserAchievementStored&) {}

void Manager::unlockTrophy(std::uint32_t id) {
  if (!started_) return;
  if (id < kAchievementCount) {
    service::setAchievement(kAchievementNames[id]);
    service::storeStats();
  }
  if (id < kFlagCount) unlocked_[id] = 1;
}

bool Manager::isTrophyUnlocked(std::uint32_t id) const { return id < kFlagCount && unlocked_[id] != 0; }

void Manager::cleanTrophys() {
  if (!started_) return;
  for (std::uint32_t id = 0; id < kAchievementCount; ++id) {
    service::clearAchievement(kAchievementNames[id]);
    unlocked_[id] = 0;
  }
}

void Manager::setEventsSoundLevelInPercentage(float) {}

}  // namespace np::trophy
