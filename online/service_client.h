#pragma once

#include "platform/service/service.h"

// How the online features meet the game service: typed registrations that
// last as long as their owner, bound to the kind of answer they carry.
namespace online {

// Whether the game service came up; while it did not, the user is logged off
// and every feature answers as it does for a logged-off user.
inline bool isServiceRunning() { return service::isRunning(); }

template <typename Data>
struct AnswerKind;
template <>
struct AnswerKind<service::UserStatsReceived> {
  static constexpr service::CallbackKind value = service::CallbackKind::kUserStatsReceived;
};
template <>
struct AnswerKind<service::UserStatsStored> {
  static constexpr service::CallbackKind value = service::CallbackKind::kUserStatsStored;
};
template <>
struct AnswerKind<service::UserAchievementStored> {
  static constexpr service::CallbackKind value = service::CallbackKind::kUserAchievementStored;
};
template <>
struct AnswerKind<service::LeaderboardFindResult> {
  static constexpr service::CallbackKind value = service::CallbackKind::kLeaderboardFindResult;
};
template <>
struct AnswerKind<service::LeaderboardScoresDownloaded> {
  static constexpr service::CallbackKind value = service::CallbackKind::kLeaderboardScoresDownloaded;
};
template <>
struct AnswerKind<service::LeaderboardScoreUploaded> {
  static constexpr service::CallbackKind value = service::CallbackKind::kLeaderboardScoreUploaded;
};

// A notification handler of the owner, registered from construction to destruction.
template <typename Owner, typename Data>
class Callback final : public service::CallbackListener {
 public:
  using Handler = void (Owner::*)(const Data&);

  Callback(Owner* owner, Handler handler) : owner_(owner), handler_(handler) {
    service::registerCallback(this, AnswerKind<Data>::value);
  }
  ~Callback() { service::unregisterCallback(this, AnswerKind<Data>::value); }
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;

  void onCallback(const void* data) override { (owner_->*handler_)(*static_cast<const Data*>(data)); }

 private:
  Owner* owner_;
  Handler handler_;
};

// The owner's handler of one request's answer. Binding a new request lets go
// of the one pending; the answer comes once, and destruction lets go too.
template <typename Owner, typename Data>
class CallResult final : public service::CallResultListener {
 public:
  using Handler = void (Owner::*)(const Data&, bool ioFailure);

  CallResult(Owner* owner, Handler handler) : owner_(owner), handler_(handler) {}
  ~CallResult() { cancel(); }
  CallResult(const CallResult&) = delete;
  CallResult& operator=(const CallResult&) = delete;

  // A refused request (handle 0) binds nothing.
  void set(service::CallHandle call) {
    cancel();
    if (call == 0) return;
    call_ = call;
    service::registerCallResult(this, call);
  }
  void cancel() {
    if (call_ != 0) service::unregisterCallResult(this, call_);
    call_ = 0;
  }
  bool isActive() const { return call_ != 0; }

  void onCallResult(const void* data, bool ioFailure) override {
    call_ = 0;
    (owner_->*handler_)(*static_cast<const Data*>(data), ioFailure);
  }

 private:
  Owner* owner_;
  Handler handler_;
  service::CallHandle call_ = 0;
};

// The level's per-frame calls into the online features, on the main thread:
// the achievements' step, then the game service's answers.
void updateLevelFrame();

}  // namespace online
